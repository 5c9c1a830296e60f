#include "DubJob.h"

#include "Stems.h"
#include "TranslateJob.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Strings.h"
#include "language/AIWriter.h"
#include "language/SpeechEngine.h"
#include "language/TranslationBroker.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"
#include "pipelines/CaptionBurn.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

namespace {

constexpr double kOverrun = 1.08;     // a rendering this much longer than its slot is sped up
constexpr double kShortestSlot = 0.3; // seconds; shorter slots are never sped up
constexpr double kSpeedMargin = 1.05; // asked of the voice beyond the bare fit
constexpr double kFastest = 1.7;      // times the voice's normal rate
constexpr float kBackgroundLevel = 0.9f;
constexpr float kMixPeak = 0.92f;
constexpr int kDubBitRate = 192'000;
// Seconds of silence that end a dub line even without a full stop: a speaker's usual pause
// between sentences is about 0.45 s, a comma's about 0.3 s.
constexpr double kLinePause = 0.4;

// Blank lines (spaces and tabs only) are never spoken.
bool isSilent(const Cue& line) {
    return Strings::trimmed(line.text, Strings::kBlanks).empty();
}

struct Translated {
    std::vector<Cue> lines; // the sentences' spans with the translations as text
    double duration = 0;    // of the transcribed sound
};

// The speech transcribed into `span` of the bar and its sentences translated into `target`,
// paired in order up to the shorter list.
Translated transcribeAndTranslate(const fs::path& video, const SpeechLanguage& language,
                                  const std::string& target, Reporter& reporter,
                                  SpeechEngine::ProgressSpan span) {
    // A target nothing here can produce is refused before the long transcription.
    TranslationBroker::checkTarget(sourceCode(language), target);
    const Transcript transcript = SpeechEngine::transcribe(video, language, reporter, span);
    const std::vector<Cue> sentences = dubLines(transcript);
    Translated result{{}, transcript.duration};
    if (sentences.empty()) {
        return result;
    }
    reporter.status("Translating…");
    std::vector<std::string> texts;
    for (const Cue& sentence : sentences) {
        texts.push_back(sentence.text);
    }
    const std::vector<std::string> translated =
        TranslationBroker::translate(texts, sourceCode(language), target, reporter.context());
    for (size_t i = 0; i < std::min(sentences.size(), translated.size()); ++i) {
        result.lines.push_back(retime(sentences[i], translated[i]));
    }
    return result;
}

// The voice the dub speaks with: `voiceID` when installed, else the target's default; it
// must speak the target's language (its first two letters, aliases such as zh → cmn
// applied), whatever other voices exist.
Voice dubVoice(const std::optional<std::string>& voiceID, const std::string& target) {
    std::optional<Voice> voice = voiceID ? TTSEngine::voice(*voiceID) : std::nullopt;
    if (!voice) {
        voice = TTSEngine::defaultVoice(target);
    }
    const std::vector<Voice> kin = TTSEngine::voices(target.substr(0, 2));
    if (!voice || std::find(kin.begin(), kin.end(), *voice) == kin.end()) {
        if (voice) {
            Log::info("dub: voice " + voice->identifier + " speaks " + voice->language + ", not " +
                      target);
        }
        throw KestrovaError("There's no " + AIWriter::name(target) +
                            " voice on this computer yet. Add one by installing espeak-ng "
                            "(sudo apt install espeak-ng), then try again.");
    }
    return *voice;
}

// The video's own sound at the working rate (48 kHz for sound of 48 kHz or more, else
// 44.1 kHz) as two channels; no channels for a video without sound.
AudioEngine::PCM ownSound(const fs::path& video, Reporter& reporter) {
    const auto silent = Reporter::silent(reporter);
    AudioEngine::PCM pcm{{}, 44'100};
    try {
        pcm.rate = AudioEngine::open(video, *silent).sampleRate >= 48'000 ? 48'000 : 44'100;
        pcm.channels = AudioEngine::loadPCM(video, pcm.rate, 2, *silent).channels;
    } catch (const KestrovaError& error) {
        Log::info("dub: no sound under the voice: " + error.message());
        pcm.channels.clear();
    }
    return pcm;
}

// What goes under the new voice: the separated music when it is kept and the sound is
// stereo, else the sound at `originalVolume` (a failed separation falls back to it).
Channels background(Channels sound, double rate, bool keepMusic, float originalVolume,
                    Reporter& reporter) {
    if (sound.empty()) {
        return sound;
    }
    if (keepMusic && DSP::isStereo(sound)) {
        try {
            return DSP::separate(sound, rate, 2.0f, pipelines::progressWithin(reporter, 0.65, 0.85))
                .rest;
        } catch (const std::exception& error) {
            Log::warning(std::string("dub: separation failed: ") + error.what());
        }
    }
    for (std::vector<float>& channel : sound) {
        for (float& sample : channel) {
            sample *= originalVolume;
        }
    }
    return sound;
}

// The voice (on both channels) plus 0.9 × the background, as long as the longer, scaled to
// a 0.92 peak.
Channels mixed(const std::vector<float>& voice, const Channels& under) {
    const size_t length = std::max(voice.size(), under.empty() ? size_t(0) : under[0].size());
    Channels mix(2, std::vector<float>(length, 0.0f));
    for (size_t c = 0; c < 2; ++c) {
        std::copy(voice.begin(), voice.end(), mix[c].begin());
        if (!under.empty()) {
            const std::vector<float>& source = under[std::min(c, under.size() - 1)];
            for (size_t i = 0; i < source.size(); ++i) {
                mix[c][i] += kBackgroundLevel * source[i];
            }
        }
    }
    DSP::peakNormalize(mix, kMixPeak);
    return mix;
}

} // namespace

std::vector<Cue> dubLines(const Transcript& transcript) {
    std::vector<Cue> lines;
    Transcript run{{}, transcript.duration};
    const auto flush = [&] {
        if (!run.words.empty()) {
            std::vector<Cue> cut = run.sentences();
            lines.insert(lines.end(), cut.begin(), cut.end());
            run.words.clear();
        }
    };
    for (const Word& word : transcript.words) {
        if (!run.words.empty() && word.start - run.words.back().end >= kLinePause) {
            flush();
        }
        run.words.push_back(word);
        const std::string& text = word.text;
        if (!text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!')) {
            flush();
        }
    }
    flush();
    return lines;
}

std::optional<float> dubSpeed(double spoken, double slot) {
    if (spoken > kOverrun * slot && slot > kShortestSlot) {
        return static_cast<float>(std::min(kSpeedMargin * spoken / slot, kFastest));
    }
    return std::nullopt;
}

Speech voiceTrack(std::vector<Cue> lines, double end, const DubSpeaker& speak, Reporter& reporter) {
    // A blank line is never spoken: its slot goes to the line before it.
    std::erase_if(lines, isSilent);
    Speech track{{}, 0, {}};
    double placedEnd = 0;
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        reporter.checkCancelled();
        const Cue& line = lines[i];
        const double slot = (i + 1 < n ? lines[i + 1].start : end) - line.start;
        Speech spoken = speak(line.text, 1);
        if (!spoken.samples.empty()) {
            const double length = double(spoken.samples.size()) / spoken.rate;
            if (const auto speed = dubSpeed(length, slot)) {
                spoken = speak(line.text, *speed);
            }
        }
        if (!spoken.samples.empty()) {
            if (track.rate == 0) {
                track.rate = spoken.rate;
            }
            const auto at = static_cast<size_t>(std::max(line.start, placedEnd) * track.rate);
            if (track.samples.size() < at) {
                track.samples.resize(at, 0.0f);
            }
            track.samples.insert(track.samples.end(), spoken.samples.begin(), spoken.samples.end());
            placedEnd = double(track.samples.size()) / track.rate;
        }
        reporter.progress(0.25 + 0.4 * double(i + 1) / double(n));
    }
    return track;
}

std::vector<Cue> dubDraft(const fs::path& video, const SpeechLanguage& language,
                          const std::string& target, Reporter& reporter) {
    return transcribeAndTranslate(video, language, target, reporter, {0, 0.7}).lines;
}

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

std::vector<std::string> DubOptions::targetCodes() {
    std::vector<std::string> codes;
    for (const auto& target : TranslationBroker::targets()) {
        codes.push_back(target.code);
    }
    return codes;
}

std::vector<fs::path> dubVideo(DubRequest request, Reporter& reporter) {
    const fs::path& video = request.file;
    const std::string& target = request.target;
    // A voice that cannot speak the target is refused before the long work.
    const Voice voice = dubVoice(request.voice, target);

    // A file without a picture is refused before the speech is transcribed.
    double end = VideoEngine::info(video, reporter.context()).duration;
    std::vector<Cue> spoken;
    if (request.lines) {
        spoken = *request.lines;
    } else {
        Translated translated =
            transcribeAndTranslate(video, request.language, target, reporter, {0, 0.25});
        spoken = std::move(translated.lines);
        end = translated.duration;
    }

    reporter.status("Recording the new voice…");
    if (std::all_of(spoken.begin(), spoken.end(), isSilent)) {
        throw KestrovaError("Nothing to dub.");
    }
    const Speech track = voiceTrack(
        spoken, end,
        [&voice](const std::string& text, float speed) {
            return TTSEngine::synthesize(text, voice, speed, 1);
        },
        reporter);
    if (track.samples.empty()) {
        throw KestrovaError("The voice didn't produce any audio. Try another voice.");
    }

    reporter.status(request.keepMusic ? "Keeping the music, removing the old voice…" : "Mixing…");
    AudioEngine::PCM sound = ownSound(video, reporter);
    const std::vector<float> voiceAtRate =
        AudioEngine::resample(track.samples, track.rate, sound.rate);
    const Channels mix =
        mixed(voiceAtRate, background(std::move(sound.channels), sound.rate, request.keepMusic,
                                      request.originalVolume, reporter));
    reporter.checkCancelled();

    const std::string suffix = targetName(target) + " dub";
    std::vector<fs::path> results;
    {
        const TempFile mixFile("m4a");
        AudioEngine::writePCM(mix, sound.rate, mixFile.path(), AudioFormat::m4a, kDubBitRate,
                              [&reporter](double) { reporter.checkCancelled(); });
        reporter.progress(0.88);
        // The picture is copied: at volume 0 the mix is the video's only sound.
        results.push_back(VideoComposer::replaceAudio(video, mixFile.path(), 0, suffix,
                                                      *Reporter::slice(reporter, 0.88, 1)));
    }
    if (!request.alsoTrack) {
        reporter.progress(1);
        return results;
    }
    try {
        reporter.checkCancelled();
        const AudioFormat format =
            AudioFormats::isUsable(AudioFormat::mp3) ? AudioFormat::mp3 : AudioFormat::m4a;
        const auto written = pipelines::writeStems({{mix, suffix + " audio track"}}, sound.rate,
                                                   video, format, kDubBitRate, reporter.context());
        results.insert(results.end(), written.begin(), written.end());
        reporter.progress(1);
    } catch (const Cancelled&) {
        // A stopped run leaves nothing; a failed track keeps the finished video.
        std::error_code ignored;
        fs::remove(results.front(), ignored);
        throw;
    }
    return results;
}

} // namespace kestrova::pipelines
