/*
 * Turns narration into captions and a temporary sound file, then hands both to renderVideo;
 * everything before that call shares one catch that gives up the reserved destination.
 */
#include "pipelines/NarratedVideo.h"

#include "captions/Emphasis.h"
#include "core/Output.h"
#include "media/audio/AudioEngine.h"
#include "pipelines/GeneratedVideo.h"

#include <optional>

namespace kestrova::pipelines {

namespace fs = std::filesystem;

// Cues are appended in the order of `lines` without sorting, so the caller's order carries
// through; no lines give no cues.
std::vector<Cue> narratedCues(const std::vector<SpokenLine>& lines, int wordsPerCue) {
    std::vector<Cue> cues;
    for (const SpokenLine& line : lines) {
        for (Cue& cue : timedCues(line.text, line.start, line.end, wordsPerCue)) {
            cues.push_back(std::move(cue));
        }
    }
    return cues;
}

fs::path renderNarrated(captions::RenderJob picture, const Narration& narration,
                        const fs::path& destination, Reporter& reporter) {
    // Declared outside the try so the file still exists when renderVideo reads it below.
    std::optional<TempFile> sound;
    try {
        std::vector<Cue> cues = narratedCues(narration.lines, narration.wordsPerCue);
        if (picture.look.usesEmphasis()) {
            cues = captions::Emphasis::mark(std::move(cues), captions::Emphasis::Picker::Writer,
                                            captions::Emphasis::llmWriter(reporter.context()));
        }
        reporter.checkCancelled();
        picture.fps = kNarratedFps;
        picture.cues = std::move(cues);
        sound.emplace("m4a");
        // The progress value is dropped; the callback is there so that a cancel can interrupt the
        // encode.
        AudioEngine::writePCM(narration.sound, narration.rate, sound->path(), AudioFormat::m4a,
                              kNarratedBitRate, [&reporter](double) { reporter.checkCancelled(); });
    } catch (...) {
        // renderVideo gives the name up on its own failures; these come before it.
        Output::release(destination);
        throw;
    }
    // Outside the try, so a failure here doesn't release the name twice.
    return renderVideo(picture, sound->path(), destination, reporter);
}

} // namespace kestrova::pipelines
