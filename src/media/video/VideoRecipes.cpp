/*
 * Each recipe resolves an output name, has the engine or the ffmpeg program write to a
 * PendingFile's temporary path, and calls commit() last, which hands back the finished path. An
 * exception from any step leaves before commit(), so a half-written result never gets the final
 * name.
 */
#include "VideoRecipes.h"

#include "VideoPresets.h"
#include "core/FileType.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/FFmpegProgram.h"

namespace kestrova::VideoRecipes {

namespace fs = std::filesystem;

fs::path trimExact(const fs::path& source, const VideoEngine::VideoInfo& info,
                   const VideoEngine::TimeRange& range, Reporter& reporter) {
    PendingFile pending(Output::url(source, "trimmed", "mp4", reporter.context()));
    VideoEngine::transcode(source, pending.tempPath(), exactTrimSettings(info, range), reporter);
    return pending.commit();
}

fs::path convertToMP4(const fs::path& file, Reader reader, MP4Video video, Reporter& reporter) {
    // Only an mp4 source would keep its own name: "clip.mov" becomes "clip.mp4" without help,
    // while "clip.mp4" needs the suffix.
    const std::string suffix = lowerExtension(file) == "mp4" ? "converted" : "";
    if (reader == Reader::FFmpegProgram) {
        reporter.status("Converting " + file.filename().string() + " with ffmpeg…");
        PendingFile pending(Output::url(file, suffix, "mp4", reporter.context()));
        FFmpegProgram::toMP4(file, pending.tempPath(), video, reporter);
        return pending.commit();
    }
    const VideoEngine::VideoInfo info = VideoEngine::info(file, reporter.context());
    PendingFile pending(Output::url(file, suffix, "mp4", reporter.context()));
    // A copy needs both a fitting codec and the caller's consent; failing either, the code falls
    // through to the re-encode.
    if (info.isH264orHEVC() && video == MP4Video::copyWhenPossible) {
        VideoEngine::exportCopy(file, pending.tempPath(), {"mp4", "mp4"}, std::nullopt, reporter);
        return pending.commit();
    }
    VideoEngine::EncodeSettings settings;
    settings.videoBitrate = mp4Bitrate(info);
    settings.audioBitrate = 160'000;
    VideoEngine::transcode(file, pending.tempPath(), settings, reporter);
    return pending.commit();
}

} // namespace kestrova::VideoRecipes
