/*
 * Builds one narrated video from planned scenes, with make() running the stages in order. The
 * voice is recorded first because its sample counts fix each scene's span, and the spans in turn
 * set the length of the model shots, the times of the backgrounds and the timing of the captions.
 * Scenes, voice pieces and spans are matched by index, so each list must keep one entry per scene,
 * silent ones included; model clips are matched by scene id. Overall progress is split into voice
 * up to 0.04, shots up to 0.86 and rendering up to 1.
 */
#include "Assembly.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Strings.h"
#include "language/TTSEngine.h"
#include "language/Transcript.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"
#include "media/video/ClipFrames.h"
#include "photo/ImageEngine.h"
#include "pipelines/NarratedVideo.h"
#include "pipelines/TextToVideoJob.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::AIVideo {
namespace {

constexpr double kOutputRate = 44100;
constexpr double kVoiceLead = 0.15;  // seconds before the voice in its scene
constexpr double kVoiceTail = 0.35;  // at least this after it
constexpr double kEndTail = 0.4;     // after the last scene
constexpr float kDuckLevel = 0.35f;  // the music under the voice
constexpr double kMusicFadeIn = 0.6; // seconds
constexpr double kMusicFadeOut = 1.5;
constexpr float kPeak = 0.98f; // the mix is scaled down to this at most

// The three extensions count as clips whatever isVideo answers, in upper or lower case. Other
// files are loaded as pictures by sceneBackgrounds.
bool isClip(const fs::path& file) {
    const std::string ext = Strings::asciiLower(file.extension().string());
    return isVideo(file) || ext == ".mp4" || ext == ".mov" || ext == ".m4v";
}

} // namespace

std::vector<Span> sceneSpans(const std::vector<size_t>& voiceSamples, double rate) {
    std::vector<Span> spans;
    double start = 0;
    for (const size_t samples : voiceSamples) {
        // At 24,000 Hz, 24,000 samples give 1 + 0.5 = 1.5 s, raised to 1.6; 48,000 give 2.5 s; 0
        // give 3 s. In that order the spans are 0–1.6, 1.6–4.1 and 4.1–7.1.
        const double length =
            samples == 0 ? 3.0 : std::max(1.6, double(samples) / rate + kVoiceLead + kVoiceTail);
        spans.push_back({start, start + length});
        start += length;
    }
    return spans;
}

// Both channels must hold at least as many samples as the voice, and musicRight must not be empty
// when musicLeft isn't, because its size is a divisor below. With empty music only the peak limit
// at the end applies.
void mixMusic(std::vector<float>& left, std::vector<float>& right, const std::vector<float>& voice,
              const std::vector<float>& musicLeft, const std::vector<float>& musicRight,
              float level) {
    if (!musicLeft.empty()) {
        const std::vector<float> gain = DSP::duckGain({voice}, kOutputRate, kDuckLevel);
        const size_t total = voice.size();
        constexpr double fadeIn = kMusicFadeIn * kOutputRate;
        constexpr double fadeOut = kMusicFadeOut * kOutputRate;
        for (size_t k = 0; k < total; ++k) {
            // Samples beyond the end of the ducking gain count as unducked.
            double g = (k < gain.size() ? gain[k] : 1.0f) * double(level);
            // The fade-in covers 26,460 samples, so sample 13,230 plays at half. Fades multiply
            // where they overlap: in a track of 2.0 s the fade-out starts at 0.5 s, before the
            // fade-in ends at 0.6 s.
            if (double(k) < fadeIn) {
                g *= double(k) / fadeIn;
            }
            if (double(k) > double(total) - fadeOut) {
                g *= (double(total) - double(k)) / fadeOut;
            }
            // The modulo restarts music that is shorter than the voice track; each side wraps at
            // its own length.
            left[k] += float(musicLeft[k % musicLeft.size()] * g);
            right[k] += float(musicRight[k % musicRight.size()] * g);
        }
    }
    float peak = 0;
    for (const auto* channel : {&left, &right}) {
        for (const float sample : *channel) {
            peak = std::max(peak, std::fabs(sample));
        }
    }
    // One factor for both channels keeps their balance. A peak of 1.4 scales everything by 0.7,
    // while a mix already at or below 0.98 is left as it is, not raised.
    if (peak > kPeak) {
        const float scale = kPeak / peak;
        for (auto* channel : {&left, &right}) {
            for (float& sample : *channel) {
                sample *= scale;
            }
        }
    }
}

namespace {

// The voice-over, one piece per scene (empty without narration), all at one rate.
struct VoiceOver {
    std::vector<std::vector<float>> pieces;
    double rate = 24000;
};

// Speaks each scene's narration at the first voice's rate.
VoiceOver recordVoice(const std::vector<StoryScene>& scenes, const AssemblySettings& settings,
                      Reporter& reporter) {
    const size_t n = scenes.size();
    reporter.status("Recording the voice-over…");
    const std::optional<Voice> voice =
        settings.voiceID ? TTSEngine::voice(*settings.voiceID) : std::nullopt;
    // Set by the first scene that speaks, not necessarily the first scene. Later pieces at another
    // rate are resampled to it, because layOut copies all pieces into one track.
    std::optional<double> voiceRate;
    VoiceOver out;
    out.pieces.resize(n);
    for (size_t i = 0; i < n; ++i) {
        reporter.checkCancelled();
        const std::string text = Strings::trimmed(scenes[i].narration);
        if (text.empty()) {
            continue;
        }
        Speech speech = TTSEngine::synthesize(text, voice, settings.speed, 1.0f);
        if (!voiceRate) {
            voiceRate = speech.rate;
        }
        out.pieces[i] = speech.rate == *voiceRate
                            ? std::move(speech.samples)
                            : AudioEngine::resample(speech.samples, speech.rate, *voiceRate);
        // With four scenes the second reports 0.02. Silent scenes skip this line, so a silent last
        // scene leaves the voice stage short of 0.04.
        reporter.progress(0.04 * double(i + 1) / double(n));
    }
    // When no scene speaks, the fallback still gives layOut a usable rate for its silent track.
    out.rate = voiceRate.value_or(24000);
    return out;
}

// Where each scene sits, the voice track laid out on it and the spoken lines for captions.
struct Timeline {
    std::vector<Span> spans;
    double total = 0;
    std::vector<float> track;
    std::vector<pipelines::SpokenLine> lines;
};

// Needs at least one scene, since back() on empty spans is undefined; make() rejects an empty list
// before coming here.
Timeline layOut(const std::vector<StoryScene>& scenes, const VoiceOver& voice) {
    const double rate = voice.rate;
    std::vector<size_t> counts;
    for (const auto& piece : voice.pieces) {
        counts.push_back(piece.size());
    }
    Timeline out;
    out.spans = sceneSpans(counts, rate);
    // The tail belongs to no span: scenes ending at 7.1 s make a video of 7.5 s.
    out.total = out.spans.back().end + kEndTail;
    out.track.assign(size_t(out.total * rate) + 1, 0.0f);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const std::vector<float>& piece = voice.pieces[i];
        if (piece.empty()) {
            continue;
        }
        // A scene starting at 1.6 s puts its voice at 1.75 s, about sample 42,000 at 24,000 Hz.
        // The span already has room for the whole piece; the bound in the loop guards the end of
        // the track.
        const size_t from = size_t((out.spans[i].start + kVoiceLead) * rate);
        for (size_t k = 0; k < piece.size() && from + k < out.track.size(); ++k) {
            out.track[from + k] = piece[k];
        }
        // The caption line covers just the spoken samples, without the lead and tail, so captions
        // follow the voice and not the scene's edges.
        const double voiceStart = out.spans[i].start + kVoiceLead;
        out.lines.push_back(
            {scenes[i].narration, voiceStart, voiceStart + double(piece.size()) / rate});
    }
    return out;
}

// Model shots for the scenes without media, by scene id.
std::map<std::string, fs::path>
modelShots(const std::vector<StoryScene>& scenes, const std::vector<Span>& spans,
           const AssemblySettings& settings, const VideoModel::HelperSetup& setup,
           const VideoModel::ClipHandler& onClip, Reporter& reporter) {
    std::vector<VideoModel::SceneJob> jobs;
    // The frame count comes from the scene's span, so the shot fits the narration recorded for it.
    // Reference pictures go only with scenes that show the character.
    for (size_t i = 0; i < scenes.size(); ++i) {
        const StoryScene& scene = scenes[i];
        if (scene.media) {
            continue;
        }
        jobs.push_back(
            {scene.id,
             shotPrompt(scene.visual, settings.character, settings.style, scene.withCharacter),
             VideoModel::shotFrames(spans[i].end - spans[i].start),
             scene.withCharacter ? settings.references : std::vector<fs::path>{}, scene.seed});
    }
    const auto shots = Reporter::slice(reporter, 0.04, 0.86);
    return VideoModel::generate(setup, jobs, settings.aspect, settings.quality, onClip, *shots);
}

// Each scene's own media, else its model shot, behind its span.
std::vector<captions::SceneBackground>
sceneBackgrounds(const std::vector<StoryScene>& scenes, const std::vector<Span>& spans,
                 const std::map<std::string, fs::path>& clips, double maxPixel,
                 Reporter& reporter) {
    std::vector<captions::SceneBackground> backgrounds;
    for (size_t i = 0; i < scenes.size(); ++i) {
        captions::SceneBackground background;
        background.start = spans[i].start;
        background.end = spans[i].end;
        // The person's own media wins over a model clip. A scene with neither keeps its entry,
        // with times but no picture or video.
        std::optional<fs::path> source = scenes[i].media;
        if (!source) {
            if (const auto clip = clips.find(scenes[i].id); clip != clips.end()) {
                source = clip->second;
            }
        }
        if (source && isClip(*source)) {
            background.video = std::make_shared<ClipFrames>(*source, maxPixel, reporter.context());
        } else if (source) {
            background.image = ImageEngine::load(*source, int(maxPixel));
        }
        backgrounds.push_back(std::move(background));
    }
    return backgrounds;
}

// The voice track at the output rate in stereo, with the chosen music under it.
std::vector<std::vector<float>> soundtrack(std::vector<float> track, double rate,
                                           const AssemblySettings& settings, Reporter& reporter) {
    // The track is moved only when no resampling is needed. The right channel is then copied from
    // the left, which puts the voice equally on both sides.
    std::vector<float> left =
        rate == kOutputRate ? std::move(track) : AudioEngine::resample(track, rate, kOutputRate);
    std::vector<float> right = left;
    if (settings.music) {
        reporter.status("Mixing the music…");
        const auto silent = Reporter::silent(reporter);
        const AudioEngine::PCM music =
            AudioEngine::loadPCM(*settings.music, kOutputRate, 2, *silent);
        static const std::vector<float> none;
        // A file without channels yields empty music, which mixMusic skips; a mono file plays on
        // both sides.
        const std::vector<float>& musicLeft = music.channels.empty() ? none : music.channels[0];
        const std::vector<float>& musicRight =
            music.channels.size() > 1 ? music.channels[1] : musicLeft;
        // mixMusic writes into left and takes the voice by reference, so the copy keeps the
        // ducking signal separate from the mix.
        const std::vector<float> voiceTrack = left;
        mixMusic(left, right, voiceTrack, musicLeft, musicRight, settings.musicLevel);
    } else {
        // Passing left twice is harmless here: the voice is read only when there is music. The
        // call is still needed for the peak limit.
        mixMusic(left, right, left, {}, {}, 0);
    }
    return {std::move(left), std::move(right)};
}

} // namespace

std::vector<fs::path> make(const std::vector<StoryScene>& scenes, const AssemblySettings& settings,
                           const VideoModel::HelperSetup& setup,
                           const VideoModel::ClipHandler& onClip, Reporter& reporter) {
    if (scenes.empty()) {
        throw KestrovaError("Plan the scenes first.");
    }
    // Checked before the voice-over, so a missing model doesn't cost the time of recording it.
    const bool shotsNeeded = needsModel(scenes);
    if (shotsNeeded && !setup.installed) {
        throw KestrovaError("Some scenes are set to be made by the AI model, which isn't "
                            "downloaded yet. Download it in AI Models (in the sidebar), or give "
                            "those scenes your own clip or photo.");
    }
    const VoiceOver voice = recordVoice(scenes, settings, reporter);
    Timeline timeline = layOut(scenes, voice);
    std::map<std::string, fs::path> clips;
    if (shotsNeeded) {
        clips = modelShots(scenes, timeline.spans, settings, setup, onClip, reporter);
    }

    reporter.status("Putting the scenes together…");
    const QSizeF frame = captions::frameSize(settings.aspect);
    const double maxPixel = std::max(frame.width(), frame.height());
    std::vector<captions::SceneBackground> backgrounds =
        sceneBackgrounds(scenes, timeline.spans, clips, maxPixel, reporter);
    // Takes the track out of the timeline, whose total and lines are still used below; the spans
    // were needed up to the backgrounds.
    std::vector<std::vector<float>> sound =
        soundtrack(std::move(timeline.track), voice.rate, settings, reporter);

    captions::RenderJob job;
    job.size = frame;
    job.duration = timeline.total;
    // Seen only where a scene has no picture: the script videos' own background.
    job.theme = pipelines::VideoChoices::theme(pipelines::TextToVideoOptions::theme.initial);
    job.waveStyle = captions::WaveStyle::Bars;
    job.look = settings.look;
    job.hook = settings.hook;
    job.scenes = std::move(backgrounds);
    // The rate must be the output rate, not voice.rate, because soundtrack has already resampled
    // the samples.
    const pipelines::Narration narration{
        .lines = std::move(timeline.lines),
        .wordsPerCue = settings.aspect == captions::VideoAspect::Wide ? 8 : 5,
        .sound = std::move(sound),
        .rate = kOutputRate,
    };

    reporter.status("Rendering the video…");
    const std::string name = Strings::trimmed(settings.title);
    const fs::path destination =
        Output::url(name.empty() ? std::string_view("AI video") : std::string_view(name), "mp4",
                    reporter.context());
    // Starts at 0.86 even when no shot was made, so progress then jumps from the voice stage
    // straight to here.
    const auto rendering = Reporter::slice(reporter, 0.86, 1.0);
    return {pipelines::renderNarrated(std::move(job), narration, destination, *rendering)};
}

} // namespace kestrova::AIVideo
