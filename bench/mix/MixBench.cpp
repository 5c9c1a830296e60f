// The mixing benchmark's driver (see run.sh for the cases and goals).
//   kestrova_mix_bench <music.wav> <noise.wav> <work folder>

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"
#include "pipelines/DubJob.h"
#include "pipelines/MusicMixerJob.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

// The talk, the music, the noise and the job's results are all brought to this rate, so one sample
// index means the same moment in each. A 100 ms block is 4800 samples and a 20 ms frame is 960.
constexpr double kRate = 48000;

const std::vector<std::string> kSentences = {
    "Welcome to this short talk about cooking at home.",
    "Today we make a simple soup.",
    "First you wash the vegetables and cut them into small pieces.",
    "Then you put a large pot on the stove.",
    "Add some oil and wait until it is warm.",
    "Put the onions in the pot and cook them slowly.",
    "After five minutes add the carrots and the potatoes.",
    "Pour in the water and add a little salt.",
    "Let the soup cook for twenty minutes.",
    "Taste it and add more salt if you like.",
    "When the vegetables are soft the soup is ready.",
    "Serve it hot with a piece of bread.",
};
// Seconds of silence after each sentence, in turn.
const std::vector<double> kPauses = {0.45, 1.5, 0.6, 1.2, 0.45, 1.5, 0.8, 0.3};

// Sentence times are seconds from the start of `samples`, in rising order. inLongPause relies on
// that order when it takes entry i + 1 as the next sentence.
struct Talk {
    std::vector<float> samples;                       // mono at kRate
    std::vector<std::pair<double, double>> sentences; // first word start, last word end
};

Talk speakTalk() {
    Talk talk;
    const auto voice = TTSEngine::defaultVoice("en");
    for (size_t i = 0; i < kSentences.size(); ++i) {
        const Speech spoken = TTSEngine::synthesize(kSentences[i], voice);
        // Word times are in seconds, so they still hold after the samples change rate.
        const std::vector<float> samples =
            AudioEngine::resample(spoken.samples, spoken.rate, kRate);
        // Must be read before the sentence is appended, as it turns times within the sentence into
        // times in the talk: after 96000 samples `at` is 2 s, and a first word at 0.1 s is stored
        // as 2.1 s. The speech needs at least one word for front() and back().
        const double at = double(talk.samples.size()) / kRate;
        talk.sentences.emplace_back(at + spoken.words.front().start, at + spoken.words.back().end);
        talk.samples.insert(talk.samples.end(), samples.begin(), samples.end());
        // Growing the vector adds zeros, which are the pause. The ninth sentence (i = 8) starts
        // the list of eight again with 0.45 s, and the last one is followed by a pause too.
        talk.samples.resize(talk.samples.size() + size_t(kPauses[i % kPauses.size()] * kRate));
    }
    return talk;
}

// Takes a mean square, not an amplitude, hence the factor 10. The floor makes zero power read as
// -200 dB instead of minus infinity.
double dB(double power) {
    return 10 * std::log10(std::max(power, 1e-20));
}

// Covers the samples from `from` up to but not including `to`. The sum stops at the end of `x` but
// the mean still divides by the whole range, so a range that runs past the end counts the rest as
// silence.
double rmsOf(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i) {
        sum += double(x[i]) * x[i];
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Short gaps between the words of a sentence count as speech, since only the sentence's outer
// edges are kept.
bool inSpeech(const Talk& talk, double t) {
    return std::ranges::any_of(talk.sentences,
                               [&](const auto& s) { return t >= s.first && t < s.second; });
}

// In a pause of 1 s or more, at least 0.75 s after speech ended.
bool inLongPause(const Talk& talk, double t) {
    // The gap is measured between spoken words, so silence the voice itself leaves around a
    // sentence adds to it. With speech ending at 10.0 s and starting again at 11.5 s, times from
    // 10.75 s up to 11.4 s pass. The silence after the last sentence has no next one and does not
    // count.
    for (size_t i = 0; i + 1 < talk.sentences.size(); ++i) {
        const double end = talk.sentences[i].second;
        const double next = talk.sentences[i + 1].first;
        if (next - end >= 1 && t >= end + 0.75 && t < next - 0.1) {
            return true;
        }
    }
    return false;
}

// The energy of `part` in `result` and `part`'s own energy, summed over the 100 ms blocks
// whose middle passes `pick`: per block the result is fitted as a × part + b × other (least
// squares over both channels), so what the two share by chance in a block counts for neither.
template <typename Pick>
std::pair<double, double> projected(const Channels& result, const Channels& part,
                                    const Channels& other, Pick pick) {
    const auto block = size_t(0.1 * kRate);
    double kept = 0;
    double own = 0;
    // Only whole blocks that both signals reach are compared. `other` is not checked: it must be
    // at least as long as `part`, and all three need two channels lined up sample for sample.
    const size_t n = std::min(result[0].size(), part[0].size());
    for (size_t at = 0; at + block <= n; at += block) {
        if (!pick((double(at) + double(block) / 2) / kRate)) {
            continue;
        }
        // Sums of products for the two equations of the fit, taken over both channels together, so
        // one gain serves left and right.
        double pp = 0, po = 0, oo = 0, rp = 0, ro = 0;
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = at; i < at + block; ++i) {
                const double p = part[c][i], o = other[c][i], r = result[c][i];
                pp += p * p;
                po += p * o;
                oo += o * o;
                rp += r * p;
                ro += r * o;
            }
        }
        const double det = pp * oo - po * po;
        // Solves the pair of equations for `a`, the gain of `part`. When `other` is silent, or
        // just a scaled copy of `part`, `det` is near zero and the division would blow up, so the
        // fit falls back to `part` alone; a silent `part` gives 0.
        const double gain =
            det > 1e-12 * (pp * oo + 1e-30) ? (oo * rp - po * ro) / det : (pp > 0 ? rp / pp : 0);
        // Energy goes with the square of the gain, so a flipped sign does not matter. With pp = 4
        // and a gain of 0.5, `kept` grows by 1 and `own` by 4: a quarter of the energy, about -6
        // dB.
        kept += gain * gain * pp;
        own += pp;
    }
    return {kept, own};
}

Channels load(const fs::path& file) {
    const auto quiet = Reporter::silent();
    return AudioEngine::loadPCM(file, kRate, 2, *quiet).channels;
}

// Writes the talk out, transcribes it and checks the dub lines made from the transcript against
// the sentence starts known from speakTalk.
void dubStarts(const Talk& talk, const fs::path& folder) {
    const fs::path wav = folder / "talk.wav";
    AudioEngine::writePCM({talk.samples}, kRate, wav, AudioFormat::wav, 0);
    const auto quiet = Reporter::silent();
    const Transcript transcript = SpeechEngine::transcribe(wav, SpeechLanguage("en-US"), *quiet);
    const std::vector<Cue> lines = pipelines::dubLines(transcript);
    int near = 0;
    for (const auto& [start, end] : talk.sentences) {
        // Counts sentences, not lines: a sentence with several lines near its start adds one, and
        // surplus lines show only in the printed line count.
        near += std::ranges::any_of(
            lines, [&](const Cue& line) { return std::abs(line.start - start) <= 0.3; });
    }
    const size_t n = talk.sentences.size();
    std::printf("mix dub starts: %d of %zu sentences (%.0f %%) have a line starting within 0.3 s "
                "(%zu lines); goal: at least 90 %%\n",
                near, n, 100.0 * near / double(n), lines.size());
}

void mixes(const Talk& talk, const Channels& music, const fs::path& folder) {
    const size_t n = talk.samples.size();
    // The voice's level is averaged over speaking blocks only; with the pauses included it would
    // come out lower and the music would be set too quiet.
    double voicePower = 0;
    int speaking = 0;
    const auto block = size_t(0.1 * kRate);
    for (size_t at = 0; at + block <= n; at += block) {
        if (inSpeech(talk, (double(at) + double(block) / 2) / kRate)) {
            voicePower += std::pow(rmsOf(talk.samples, at, at + block), 2);
            ++speaking;
        }
    }
    voicePower /= std::max(1, speaking);
    const double musicPower =
        (std::pow(rmsOf(music[0], 0, n), 2) + std::pow(rmsOf(music[1], 0, n), 2)) / 2;
    for (const double under : {3.0, 12.0}) {
        // The wanted power ratio, with the root turning it into a factor for samples. For a voice
        // power of 0.01, a music power of 0.04 and 12 dB, that is sqrt(0.25 × 0.063), about 0.126.
        const double scale = std::sqrt(voicePower / musicPower * std::pow(10, -under / 10));
        Channels bed(2, std::vector<float>(n));
        Channels voice(2, talk.samples);
        Channels mix(2, std::vector<float>(n));
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < n; ++i) {
                // Music shorter than the talk starts over. The bed and the voice are kept apart
                // from the mix because projected() needs each alone to find it in the result.
                bed[c][i] = float(scale) * music[c][i % music[c].size()];
                mix[c][i] = voice[c][i] + bed[c][i];
            }
        }
        const fs::path input = folder / "mixture.wav";
        AudioEngine::writePCM(mix, kRate, input, AudioFormat::wav, 0);
        for (const auto mode : {pipelines::MusicMode::lower, pipelines::MusicMode::duck}) {
            pipelines::MusicMixerRequest request;
            request.file = input;
            request.mode = mode;
            request.level = 0.25f;
            const auto reporter =
                Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(folder));
            const fs::path made = pipelines::mixMusic(request, *reporter).front();
            const Channels result = load(made);
            fs::remove(made);
            const auto all = [](double) { return true; };
            const auto speech = [&](double t) { return inSpeech(talk, t); };
            const auto pause = [&](double t) { return inLongPause(talk, t); };
            const auto [voiceKept, voiceOwn] = projected(result, voice, bed, speech);
            // How much the job changed the power of the voice itself. Dividing by it makes the
            // music levels relative to the voice, so a gain laid over the whole output cancels
            // out: if everything is also halved, both powers fall to a quarter and the figure
            // stays the same.
            const double voiceGain = voiceKept / voiceOwn;
            const auto level = [&](auto pick) {
                // The roles are swapped here: the bed is the part looked for and the voice is the
                // other. A bed gain of 0.25 with the voice untouched gives 0.0625 in power, about
                // -12 dB.
                const auto [kept, own] = projected(result, bed, voice, pick);
                return dB(kept / own / voiceGain);
            };
            if (mode == pipelines::MusicMode::lower) {
                std::printf("mix lower 0.25, music %.0f dB under the voice: music at %.1f dB; "
                            "goal: about -12 dB\n",
                            under, level(all));
            } else {
                const double during = level(speech);
                const double between = level(pause);
                std::printf("mix duck 0.25, music %.0f dB under the voice: %.1f dB during speech, "
                            "%.1f dB in long pauses, %.1f dB lower; goal: at least 8 dB lower\n",
                            under, during, between, between - during);
            }
        }
        fs::remove(input);
    }
}

void strongNoise(const Talk& talk, const std::vector<float>& noise) {
    const size_t n = talk.samples.size();
    double speechPower = 0;
    int speaking = 0;
    const auto frame = size_t(0.02 * kRate);
    for (size_t at = 0; at + frame <= n; at += frame) {
        if (inSpeech(talk, (double(at) + double(frame) / 2) / kRate)) {
            speechPower += std::pow(rmsOf(talk.samples, at, at + frame), 2);
            ++speaking;
        }
    }
    speechPower /= std::max(1, speaking);
    // Measured over just the stretch of noise that gets used, so a recording longer than the talk
    // does not sway the level.
    const double noisePower = std::pow(rmsOf(noise, 0, std::min(n, noise.size())), 2);
    const double scale = std::sqrt(speechPower / noisePower / 10); // 10 dB SNR
    std::vector<float> noisy(n);
    for (size_t i = 0; i < n; ++i) {
        noisy[i] = talk.samples[i] + float(scale) * noise[i % noise.size()];
    }
    // Levels come from the talk before noise is added, so they say what each frame should still
    // hold after cleaning.
    std::vector<double> levels;
    for (size_t at = 0; at + frame <= n; at += frame) {
        levels.push_back(dB(std::pow(rmsOf(talk.samples, at, at + frame), 2)));
    }
    std::vector<double> sorted = levels;
    std::ranges::sort(sorted);
    // The level that 95 % of the frames do not exceed, which a few peaks cannot move as they would
    // a maximum. With 1001 frames it is entry 950.
    const double loud = sorted[size_t(0.95 * double(sorted.size() - 1))];
    for (const auto strength : DSP::Strengths::allCases) {
        const Channels cleaned = DSP::denoise({noisy}, kRate, strength);
        int counted = 0;
        int eaten = 0;
        for (size_t j = 0; j < levels.size(); ++j) {
            // Frames more than 20 dB below the loud level are pauses or faint sounds and are not
            // judged: with `loud` at -20 dB, those under -40 dB are left out.
            if (levels[j] < loud - 20) {
                continue;
            }
            ++counted;
            // Compared frame by frame with the talk before noise, so the cleaned signal must not
            // be shifted in time.
            const double out = dB(std::pow(rmsOf(cleaned[0], j * frame, (j + 1) * frame), 2));
            eaten += out < levels[j] - 10;
        }
        double residual = 0;
        int quiet = 0;
        for (size_t at = 0; at + frame <= n; at += frame) {
            const double t = (double(at) + double(frame) / 2) / kRate;
            if (inLongPause(talk, t)) {
                // What is left in the pause as a share of the noise that was mixed in: 0 dB means
                // nothing was removed, and -20 dB that a hundredth of the power remains.
                residual +=
                    std::pow(rmsOf(cleaned[0], at, at + frame), 2) / (scale * scale * noisePower);
                ++quiet;
            }
        }
        std::printf("mix denoise %s at 10 dB SNR: %.1f %% of %d speech frames more than 10 dB "
                    "down, noise in pauses %.1f dB; goal: none down\n",
                    std::string(DSP::Strengths::rawValue(strength)).c_str(),
                    100.0 * eaten / std::max(1, counted), counted,
                    dB(residual / std::max(1, quiet)));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s music.wav noise.wav folder\n", argv[0]);
        return 2;
    }
    try {
        const fs::path folder = argv[3];
        fs::create_directories(folder);
        // One talk serves all three measurements, so their figures refer to the same speech and
        // the same known times.
        const Talk talk = speakTalk();
        dubStarts(talk, folder);
        mixes(talk, load(argv[1]), folder);
        strongNoise(talk, load(argv[2])[0]);
    } catch (const KestrovaError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
