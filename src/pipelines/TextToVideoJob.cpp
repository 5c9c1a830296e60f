/*
 * Builds a narrated video from a script. The request is checked first, then a hook is found if one
 * is wanted, the sentences are spoken, and the render job and the narration are put together for
 * the renderer. The voice has to come before the render job, because its length sets the video's
 * duration and its spans time the captions. The pairing of sentences with spans and the words per
 * cue are shared with scriptCues(), so both follow the same rules.
 */
#include "TextToVideoJob.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/GeneratedVideo.h"
#include "pipelines/NarratedVideo.h"

#include <algorithm>

namespace kestrova::pipelines {

namespace fs = std::filesystem;

namespace {

constexpr double kSentenceGap = 0.18;
constexpr double kVideoTail = 0.6; // the picture stays a moment after the last word

// Sentences and spans paired in order; the longer list's extra ones are dropped.
std::vector<pipelines::SpokenLine>
spokenLines(const std::vector<std::string>& sentences,
            const std::vector<std::pair<double, double>>& spans) {
    std::vector<pipelines::SpokenLine> lines;
    for (size_t i = 0; i < std::min(sentences.size(), spans.size()); ++i) {
        lines.push_back({sentences[i], spans[i].first, spans[i].second});
    }
    return lines;
}

// Square and vertical frames both get six words.
int scriptWordsPerCue(captions::VideoAspect aspect) {
    return aspect == captions::VideoAspect::Wide ? 8 : 6;
}

} // namespace

// An index past the end gives the last theme: with six themes, 9 becomes 5. If the list were
// empty, size() - 1 would wrap round and at() would throw.
const captions::VideoTheme& VideoChoices::theme(std::size_t index) {
    const auto& all = captions::VideoTheme::all();
    return all.at(std::min(index, all.size() - 1));
}

captions::CaptionLook TextToVideoOptions::baseLook() {
    return captions::CaptionLook::vertical(captions::CaptionStyle::Highlight);
}

std::vector<Cue> scriptCues(const std::vector<std::string>& sentences,
                            const std::vector<std::pair<double, double>>& spans,
                            captions::VideoAspect aspect) {
    return pipelines::narratedCues(spokenLines(sentences, spans), scriptWordsPerCue(aspect));
}

void checkPictureCount(size_t count) {
    // Exactly 1,000 pictures pass; 1,001 are refused.
    if (count > kMaxPictures) {
        throw KestrovaError("That's " + std::to_string(count) + " pictures; the limit is " +
                            std::to_string(kMaxPictures) + ". Choose fewer.");
    }
}

std::vector<fs::path> textToVideo(const TextToVideoRequest& request, Reporter& reporter) {
    // This check and the empty-script check come before any speech or picture work, so a bad
    // request fails at once.
    checkPictureCount(request.images.size());
    const std::vector<std::string> sentences = Text::sentences(request.script);
    if (sentences.empty()) {
        throw KestrovaError("Write a script first.");
    }
    const std::optional<Voice> voice =
        request.voiceID ? TTSEngine::voice(*request.voiceID) : std::nullopt;

    std::optional<std::string> hook = request.hookTitle;
    if (request.look.hookTitle && (!hook || hook->empty())) {
        // No voice exists yet to give timings, so the whole script goes in as one cue with a
        // nominal span of 0 to 1 and no words.
        hook = pipelines::hookLine({Cue(0, 1, {}, request.script)}, reporter.context());
    }

    reporter.status("Recording the voice-over…");
    const SpokenTrack track = TTSEngine::synthesize(
        sentences, voice, request.speed, 1, kSentenceGap, Reporter::slice(reporter, 0, 0.3).get());
    reporter.checkCancelled();

    // The duration is samples divided by rate plus the tail: 480,000 samples at 24,000 a second
    // give 20 + 0.6 = 20.6 s. The cues stay empty here; the spoken lines travel separately in the
    // narration.
    captions::RenderJob job{
        .size = captions::frameSize(request.aspect),
        .fps = pipelines::kNarratedFps,
        .duration = double(track.samples.size()) / track.rate + kVideoTail,
        .theme = request.theme,
        .images =
            pipelines::slideshow(request.images, captions::frameSize(request.aspect), reporter),
        .cover = {},
        .title = std::nullopt,
        .envelope = std::nullopt,
        .waveStyle = captions::WaveStyle::Bars,
        .cues = {},
        .look = request.look,
    };
    // A hook that is still empty leaves job.hook unset.
    if (hook && !hook->empty()) {
        job.hook = hook;
    }

    reporter.status("Rendering video…");
    const std::string name = request.title && !request.title->empty()
                                 ? *request.title
                                 : Text::firstCharacters(request.script, 40);
    const fs::path file = Output::url(name, "mp4", reporter.context());
    // The spans come from the same synthesis as the samples, which keeps the captions in step with
    // the voice.
    const pipelines::Narration narration{
        .lines = spokenLines(sentences, track.spans),
        .wordsPerCue = scriptWordsPerCue(request.aspect),
        .sound = {track.samples},
        .rate = track.rate,
    };
    // Takes up the bar at 0.3, where the voice-over's slice ended. The slice is a temporary that
    // lives until the renderer has returned.
    return {pipelines::renderNarrated(std::move(job), narration, file,
                                      *Reporter::slice(reporter, 0.3, 1))};
}

} // namespace kestrova::pipelines
