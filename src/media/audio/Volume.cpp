#include "AudioEngine.h"

#include "core/Catalog.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace kestrova::AudioEngine {

namespace {

constexpr int kVolumeBitRate = 256000;

// Removes the scratch folder and everything in it, whatever happened.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The video with its sound replaced by `sound`, the picture copied as it is. This is the one
// place that puts a rendered sound back under a video; the composer's sound replacement
// takes it over once the video engine offers one.
fs::path putSoundBack(const fs::path& video, const fs::path& sound, const std::string& suffix,
                      Reporter& reporter) {
    std::string ext = video.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".mov" && ext != ".m4v") {
        ext = ".mp4";
    }
    PendingFile pending(Output::url(video, suffix, ext.substr(1), reporter.context()));
    media::MuxRequest request;
    request.video = video;
    request.audio = sound;
    request.output = pending.tempPath();
    request.container = media::containerForExtension(pending.finalPath());
    media::muxStreams(request, reporter);
    return pending.commit();
}

} // namespace

fs::path changeVolume(const fs::path& file, const AudioEdit& edit, const std::string& suffix,
                      Reporter& reporter) {
    if (!Catalog::isVideo(file)) {
        return process(file, AudioFormats::matching(file), kVolumeBitRate, edit, suffix, reporter);
    }
    const media::MediaFacts facts = media::probe(file, reporter.context());
    if (!facts.audio) {
        throw KestrovaError("This video has no sound.");
    }
    ScratchFolder scratch{Output::tempFolder() / ("kestrova-volume-" + Output::newUUID())};
    std::error_code ec;
    fs::create_directories(scratch.path, ec);
    if (ec) {
        throw KestrovaError("Kestrova can't make a scratch folder for this video.");
    }

    // The rendered sound is named by the output rule inside the scratch folder, without the
    // caller's suffix; only this step sees the override.
    fs::path sound;
    {
        auto scoped =
            Reporter::bound(reporter, reporter.context().withFolderOverride(scratch.path));
        auto soundReporter = AIPipelines::slice(*scoped, 0, 0.6);
        sound = process(file, AudioFormat::m4a, kVolumeBitRate, edit, "", *soundReporter);
    }
    reporter.status("Putting the sound back into the video…");
    auto backReporter = AIPipelines::slice(reporter, 0.6, 1);
    return putSoundBack(file, sound, suffix, *backReporter);
}

} // namespace kestrova::AudioEngine
