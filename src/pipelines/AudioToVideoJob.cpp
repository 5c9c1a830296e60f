/*
 * Builds a waveform video from one recording. audioToVideo loads the samples, reduces them to one
 * loudness value per video frame, transcribes and marks captions if asked, loads the cover, and
 * packs it all into a RenderJob for renderVideo. Progress runs through fixed slices: up to 0.1 for
 * reading, to 0.35 for captions and from there to 1 for rendering. captionCues sets the line
 * limits by picture shape.
 */
#include "AudioToVideoJob.h"

#include "captions/Emphasis.h"
#include "captions/FrameRenderer.h"
#include "core/Output.h"
#include "language/SpeechEngine.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"
#include "pipelines/GeneratedVideo.h"

namespace kestrova::pipelines {

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 30;
constexpr int kVideoAudioBitRate = 192'000;
constexpr int kCoverSide = 1400;
constexpr double kLongestCue = 3;
constexpr double kLongestGap = 0.9;

} // namespace

captions::CaptionLook AudioToVideoOptions::baseLook() {
    return captions::CaptionLook::vertical(captions::CaptionStyle::Karaoke);
}

std::vector<Cue> captionCues(const Transcript& transcript, captions::VideoAspect aspect) {
    const bool wide = aspect == captions::VideoAspect::Wide;
    return transcript.cues(wide ? 42 : 24, kLongestCue, kLongestGap);
}

std::vector<fs::path> audioToVideo(const AudioToVideoRequest& request, Reporter& reporter) {
    reporter.status("Reading audio…");
    const AudioEngine::PCM pcm = AudioEngine::loadPCM(request.file, std::nullopt, std::nullopt,
                                                      *Reporter::slice(reporter, 0, 0.1));
    const size_t frames = pcm.channels.empty() ? 0 : pcm.channels.front().size();
    // The first channel's length stands for all. 441,000 samples at 44,100 Hz give 10 s and so 300
    // envelope values at 30 fps; the cast below drops a part frame, so 10.05 s gives 301.
    const double duration = double(frames) / pcm.rate;
    // Measured first: a sound shorter than one frame is refused before any other work.
    std::vector<float> envelope = captions::FrameRenderer::envelope(
        DSP::mixDown(pcm.channels), pcm.rate, kFps, size_t(duration * kFps));

    std::vector<Cue> cues;
    if (request.captionLanguage) {
        cues = captionCues(
            SpeechEngine::transcribe(request.file, *request.captionLanguage, reporter, {0.1, 0.35}),
            request.aspect);
        if (request.look.usesEmphasis()) {
            cues = captions::Emphasis::mark(std::move(cues), captions::Emphasis::Picker::Writer,
                                            captions::Emphasis::llmWriter(reporter.context()));
        }
    }
    // Brings the bar to where rendering starts even when no captions were asked for.
    reporter.progress(0.35);

    std::vector<QImage> cover;
    if (request.cover) {
        // An empty list from here becomes a null QImage in the job.
        cover = pipelines::loadedPictures({*request.cover}, kCoverSide, reporter);
    }
    const captions::RenderJob job{
        .size = captions::frameSize(request.aspect),
        .fps = kFps,
        .duration = duration,
        .theme = request.theme,
        .images = {},
        .cover = cover.empty() ? QImage() : cover.front(),
        .title = request.title,
        .envelope = std::move(envelope),
        .waveStyle = request.wave,
        .cues = std::move(cues),
        .look = request.look,
    };

    reporter.status("Rendering video…");
    const fs::path file = Output::url(request.file, "video", "mp4", reporter.context());
    // The soundtrack keeps the channels as loaded; the mix-down fed only the envelope.
    return {pipelines::renderVideo(job, Soundtrack{pcm.channels, pcm.rate, kVideoAudioBitRate},
                                   file, *Reporter::slice(reporter, 0.35, 1))};
}

} // namespace kestrova::pipelines
