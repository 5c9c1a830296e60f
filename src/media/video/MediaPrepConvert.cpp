// The conversion half of MediaPrep: inputs the media layer cannot open become MP4 working
// copies made by the ffmpeg program.
#include "MediaPrepConvert.h"

#include "VideoEngine.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"

namespace fs = std::filesystem;

namespace kestrova::MediaPrepConvert {

bool needsPrep(const fs::path& file) {
    if (!isVideo(file) || MediaPrep::original(file) != file) {
        return false;
    }
    return !VideoEngine::canRead(file) && !media::isSoundOnly(file);
}

fs::path prepare(const fs::path& file, Reporter& reporter) {
    const std::string name = file.filename().string();
    if (!FFmpegProgram::isAvailable()) {
        throw KestrovaError("Kestrova can't open \u201C" + name + "\u201D. Install " +
                            FFmpegProgram::withInstallCommand() +
                            " and Kestrova converts files it can't open itself automatically.");
    }
    std::error_code made;
    fs::path dir;
    try {
        dir = Output::privateFolder(MediaPrep::folderName()) / Output::newUUID();
        fs::create_directories(dir, made);
    } catch (const KestrovaError&) {
        made = std::make_error_code(std::errc::not_a_directory);
    }
    if (made) {
        Log::warning("conversion folder " + dir.string() + ": " + made.message());
        throw KestrovaError("Kestrova couldn't make a folder for the converted copy of \u201C" +
                            name + "\u201D.");
    }
    const fs::path copy = dir / (file.stem().string() + ".mp4");
    try {
        FFmpegProgram::toMP4(file, copy, MP4Video::copyWhenPossible, *Reporter::silent(reporter));
        if (!VideoEngine::canRead(copy)) {
            throw KestrovaError("Couldn't convert \u201C" + name + "\u201D.");
        }
    } catch (...) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        throw;
    }
    MediaPrep::alias(copy, file);
    return copy;
}

Readable readable(const std::vector<fs::path>& files,
                  const std::function<void(std::optional<std::string>)>& status,
                  Reporter& reporter) {
    Readable result;
    try {
        for (const fs::path& file : files) {
            reporter.checkCancelled();
            if (isVideo(file) && MediaPrep::original(file) == file && !VideoEngine::canRead(file)) {
                status("Preparing " + file.filename().string() + " (converting to MP4)\u2026");
                try {
                    result.urls.push_back(prepare(file, reporter));
                    continue;
                } catch (const Cancelled&) {
                    throw;
                } catch (const std::exception& error) {
                    // Any failure (a folder that can't be made, a program that won't start)
                    // leaves the file as it was and is reported beside the list.
                    Log::warning("prepare " + file.string() + ": " + error.what());
                    result.error = displayText(std::current_exception());
                }
            }
            result.urls.push_back(file);
        }
    } catch (const Cancelled&) {
        status(std::nullopt);
        throw;
    }
    status(std::nullopt);
    return result;
}

} // namespace kestrova::MediaPrepConvert
