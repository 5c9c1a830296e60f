#include "VolumeJob.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"
#include "media/video/VideoComposer.h"

namespace fs = std::filesystem;

namespace kestrova::pipelines {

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

AudioEdit VolumeRequest::edit() const {
    AudioEdit edit;
    edit.gainDB = mode == VolumeMode::boost ? gainDB : 0;
    edit.normalize = mode == VolumeMode::peak;
    // Passed in every mode; the engine limits peak and loudness edits on its own terms.
    edit.limiter = limiter;
    if (mode == VolumeMode::podcast) {
        edit.loudness = -16.0;
    }
    return edit;
}

std::string VolumeRequest::suffix() const {
    if (mode != VolumeMode::boost) {
        return "normalized";
    }
    return gainDB < 0 ? "quieter" : "louder";
}

std::vector<fs::path> changeVolume(const VolumeRequest& request, Reporter& reporter) {
    const AudioEdit edit = request.edit();
    const std::string suffix = request.suffix();
    return reporter.each(request.files, [&](const fs::path& file, size_t) {
        return changeVolume(file, edit, suffix, reporter);
    });
}

fs::path changeVolume(const fs::path& file, const AudioEdit& edit, const std::string& suffix,
                      Reporter& reporter) {
    const auto sameKind = [&] {
        return AudioEngine::process(file, AudioFormats::matching(file), kVolumeBitRate, edit,
                                    suffix, reporter);
    };
    if (!isVideo(file)) {
        return sameKind();
    }
    const media::MediaFacts facts = media::probe(file, reporter.context());
    // A video container holding only sound (an audio-only .mp4 or .webm) is a sound file.
    if (!facts.video) {
        return sameKind();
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
        auto soundReporter = Reporter::slice(*scoped, 0, 0.6);
        sound =
            AudioEngine::process(file, AudioFormat::m4a, kVolumeBitRate, edit, "", *soundReporter);
        // The converter's last fraction rests on an estimated length; the bar stands at
        // the split when the next step is announced.
        soundReporter->progress(1);
    }
    reporter.status("Putting the sound back into the video…");
    auto backReporter = Reporter::slice(reporter, 0.6, 1);
    // Volume 0: the picture is copied as it is and only the new sound goes under it, where
    // it started under the picture.
    const fs::path result = VideoComposer::replaceAudio(file, sound, 0, suffix, *backReporter,
                                                        std::max(0.0, facts.audio->start));
    backReporter->progress(1);
    return result;
}

} // namespace kestrova::pipelines
