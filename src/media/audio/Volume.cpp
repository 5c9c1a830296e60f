#include "AudioEngine.h"

#include "core/Catalog.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "media/MediaProbe.h"
#include "media/video/VideoComposer.h"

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

} // namespace

fs::path changeVolume(const fs::path& file, const AudioEdit& edit, const std::string& suffix,
                      Reporter& reporter) {
    if (!Catalog::isVideo(file)) {
        return process(file, AudioFormats::matching(file), kVolumeBitRate, edit, suffix, reporter);
    }
    const media::MediaFacts facts = media::probe(file, reporter.context());
    // A video container holding only sound (an audio-only .mp4 or .webm) is a sound file.
    if (!facts.video) {
        return process(file, AudioFormats::matching(file), kVolumeBitRate, edit, suffix, reporter);
    }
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
        // The converter's last fraction rests on an estimated length; the bar stands at
        // the split when the next step is announced.
        soundReporter->progress(1);
    }
    reporter.status("Putting the sound back into the video…");
    auto backReporter = AIPipelines::slice(reporter, 0.6, 1);
    // Volume 0: the picture is copied as it is and only the new sound goes under it.
    // The sound goes back where it started under the picture.
    const fs::path result = VideoComposer::replaceAudio(file, sound, 0, suffix, *backReporter,
                                                        std::max(0.0, facts.audio->start));
    backReporter->progress(1);
    return result;
}

} // namespace kestrova::AudioEngine
