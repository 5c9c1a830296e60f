#include "MusicMixerJob.h"

#include "Deliver.h"
#include "Stems.h"
#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

namespace {

constexpr int kStemBitRate = 192'000;
constexpr float kTrackDuckLevel = 0.35f;
constexpr double kFadeSeconds = 1.5;

} // namespace

std::string MusicMixerRequest::suffix() const {
    switch (mode) {
    case MusicMode::voiceOnly:
        return "voice only";
    case MusicMode::lower:
        return "less music";
    case MusicMode::duck:
        return "music ducked";
    case MusicMode::replace:
        return "new music";
    }
    return "voice only";
}

namespace {

// Spools the recording in blocks; throws when it is mono, as there is no voice to part.
void spoolStereo(AudioEngine::BlockReader& sound, std::optional<pipelines::Spool>& input,
                 Reporter& reporter) {
    input.emplace(2);
    DSP::SideRatio side(DSP::SideRatio::stepFor(sound.expectedFrames()));
    const std::size_t frames = sound.pass(
        [&](Channels& planar, std::size_t n) {
            side.add(planar[0], planar[1], n);
            input->write(planar, n);
        },
        pipelines::progressWithin(reporter, 0, 0.12));
    const auto ratio = side.ratio();
    // As DSP::isStereo: silence and an empty recording are not stereo.
    if (frames == 0 || !ratio || *ratio < 0.01f) {
        throw KestrovaError("This audio is mono (left and right are identical), so voice "
                            "and music can't be told apart. Try a stereo version.");
    }
}

// The separation on disk: voice left and right, then the rest; with the voice's peak.
struct Parts {
    pipelines::Spool spool{4};
    float voicePeak = 0;
    std::size_t length = 0;
};

void separateInto(std::optional<pipelines::Spool>& input, double rate, Parts& parts,
                  Reporter& reporter) {
    Channels four(4);
    const auto take = [&](DSP::Separation& separated) {
        const std::size_t n = separated.voice[0].size();
        for (std::size_t c = 0; c < 2; ++c) {
            four[c].swap(separated.voice[c]);
            four[2 + c].swap(separated.rest[c]);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                parts.voicePeak = std::max(parts.voicePeak, std::abs(four[c][i]));
            }
        }
        parts.spool.write(four, n);
        parts.length += n;
    };
    pipelines::separateSpooled(input, rate, 2.0f, take, reporter,
                               pipelines::progressWithin(reporter, 0.12, 0.72));
}

// The separation read back into memory.
DSP::Separation readWhole(Parts& parts, Reporter& reporter) {
    DSP::Separation whole;
    whole.voice.assign(2, {});
    whole.rest.assign(2, {});
    for (std::size_t c = 0; c < 2; ++c) {
        whole.voice[c].reserve(parts.length);
        whole.rest[c].reserve(parts.length);
    }
    parts.spool.replay(
        [&](Channels& planar, std::size_t n) {
            for (std::size_t c = 0; c < 2; ++c) {
                whole.voice[c].insert(whole.voice[c].end(), planar[c].begin(),
                                      planar[c].begin() + static_cast<std::ptrdiff_t>(n));
                whole.rest[c].insert(whole.rest[c].end(), planar[2 + c].begin(),
                                     planar[2 + c].begin() + static_cast<std::ptrdiff_t>(n));
            }
        },
        reporter);
    return whole;
}

// The separation as spooled, then the voice and music with the leak moved back, side by
// side in eight channels.
void spoolCleaned(const DSP::Separation& whole, const DSP::Separation& clean, std::size_t length,
                  pipelines::Spool& cleaned) {
    constexpr std::size_t kPiece = 65536;
    Channels eight(8);
    for (std::size_t at = 0; at < length; at += kPiece) {
        const std::size_t n = std::min(kPiece, length - at);
        const auto from = static_cast<std::ptrdiff_t>(at);
        const auto to = static_cast<std::ptrdiff_t>(at + n);
        for (std::size_t c = 0; c < 2; ++c) {
            eight[c].assign(whole.voice[c].begin() + from, whole.voice[c].begin() + to);
            eight[2 + c].assign(whole.rest[c].begin() + from, whole.rest[c].begin() + to);
            eight[4 + c].assign(clean.voice[c].begin() + from, clean.voice[c].begin() + to);
            eight[6 + c].assign(clean.rest[c].begin() + from, clean.rest[c].begin() + to);
        }
        cleaned.write(eight, n);
    }
}

// The voice with the music the request asks for, sample by sample.
struct Mixer {
    Mixer(const MusicMixerRequest& asked, std::size_t voiceFrom)
        : request(asked), mixedFrom(voiceFrom) {}

    const MusicMixerRequest& request;
    std::size_t mixedFrom = 0;                  // the first channel of the voice mixed
    std::optional<DSP::DuckLevels::Curve> duck; // the music's factor
    Channels track;                             // the person's own
    int64_t fade = 0;
    int64_t total = 0;
    float lowerGain = 0; // the music part's factor for "lower"

    // The music's factor and the person's track, from where the voice speaks.
    // `musicInVoice`: the share of the music's power that stayed with the voice part.
    void prepare(const std::vector<bool>& speech, double rate, double musicInVoice,
                 Reporter& reporter) {
        // "Lower" takes the music left in the voice part into account: what stays with the
        // voice plus the music part turned down makes the level asked for, as far as it can.
        lowerGain = request.level;
        if (request.mode == MusicMode::lower && musicInVoice > 0) {
            const double asked = double(request.level) * double(request.level);
            lowerGain = static_cast<float>(
                std::sqrt(std::max(0.0, asked - musicInVoice) / std::max(1e-9, 1 - musicInVoice)));
        }
        if (request.mode == MusicMode::duck) {
            duck = DSP::DuckLevels::forSpeech(speech, rate, request.level);
        } else if (request.mode == MusicMode::replace) {
            reporter.status("Adding your track…");
            const auto silent = Reporter::silent(reporter);
            track = AudioEngine::loadPCM(*request.track, rate, 2, *silent).channels;
            if (track.empty() || track[0].empty()) {
                throw KestrovaError("That track has no sound.");
            }
            if (request.duckTrack) {
                duck = DSP::DuckLevels::forSpeech(speech, rate, kTrackDuckLevel);
            }
        }
        fade = static_cast<int64_t>(rate * kFadeSeconds);
    }

    // The mix of `n` samples starting at `at` into `mix`.
    void operator()(const Channels& planar, std::size_t n, std::size_t at, Channels& mix) const {
        for (std::size_t c = 0; c < 2; ++c) {
            mix[c].resize(n);
            const std::vector<float>& voice = planar[mixedFrom + c];
            const std::vector<float>& rest = planar[mixedFrom + 2 + c];
            for (std::size_t i = 0; i < n; ++i) {
                float x = voice[i];
                switch (request.mode) {
                case MusicMode::voiceOnly:
                    break;
                case MusicMode::lower:
                    x += rest[i] * lowerGain;
                    break;
                case MusicMode::duck:
                    x += rest[i] * duck->at(at + i);
                    break;
                case MusicMode::replace: {
                    // Looped from its start, faded out over the last 1.5 s.
                    const auto s = static_cast<int64_t>(at + i);
                    const std::vector<float>& source = track[std::min(c, track.size() - 1)];
                    const float faded =
                        s > total - fade ? static_cast<float>(total - s) / static_cast<float>(fade)
                                         : 1.0f;
                    const float sample = source[(at + i) % source.size()];
                    x += (duck ? duck->at(at + i) : 1.0f) * (sample * request.level) * faded;
                    break;
                }
                }
                mix[c][i] = x;
            }
        }
    }
};

// The mix's peak, for scaling it as DSP::peakNormalize does: to 0.95, by at most ×8.
float mixPeak(pipelines::Spool& mixing, const Mixer& mixer, Reporter& reporter) {
    Channels mix(2);
    float peak = 0;
    std::size_t at = 0;
    mixing.replay(
        [&](Channels& planar, std::size_t n) {
            mixer(planar, n, at, mix);
            for (const std::vector<float>& channel : mix) {
                for (const float x : channel) {
                    peak = std::max(peak, std::abs(x));
                }
            }
            at += n;
        },
        reporter);
    return peak;
}

float normalised(float loudest) {
    return loudest > 1e-6f ? std::min(8.0f, 0.95f / loudest) : 1.0f;
}

// Writes the mix scaled by `mixGain` and, when asked, the voice (by `voiceGain`) and music
// stems of the raw separation; returns the mix then the stems.
std::vector<fs::path> deliverMix(pipelines::Spool& mixing, const Mixer& mixer, float mixGain,
                                 float voiceGain, double rate, std::size_t length,
                                 Reporter& reporter) {
    const MusicMixerRequest& request = mixer.request;
    reporter.status("Saving…");
    pipelines::Delivery delivery(request.file, request.suffix(), 0, std::nullopt, rate, 2,
                                 reporter);
    std::optional<pipelines::StemFiles> stems;
    if (request.saveStems) {
        // MP3 is written in-process; M4A only where it could not be.
        const AudioFormat format =
            AudioFormats::isUsable(AudioFormat::mp3) ? AudioFormat::mp3 : AudioFormat::m4a;
        stems.emplace(std::vector<std::pair<std::string, int>>{{"voice", 2}, {"music", 2}}, rate,
                      request.file, format, kStemBitRate, reporter.context());
    }
    Channels mix(2);
    Channels stem(2);
    std::size_t at = 0;
    mixing.replay(
        [&](Channels& planar, std::size_t n) {
            mixer(planar, n, at, mix);
            for (std::vector<float>& channel : mix) {
                for (float& x : channel) {
                    x *= mixGain;
                }
            }
            delivery.write(mix, n);
            if (stems) {
                for (std::size_t c = 0; c < 2; ++c) {
                    stem[c].resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        stem[c][i] = planar[c][i] * voiceGain;
                    }
                }
                stems->write(0, stem, n);
                stems->write(1, {planar[2], planar[3]}, n);
            }
            at += n;
            reporter.progress(0.75 + 0.2 * static_cast<double>(at) /
                                         static_cast<double>(std::max<std::size_t>(length, 1)));
        },
        reporter);
    std::vector<fs::path> results;
    {
        auto saving = Reporter::slice(reporter, 0.95, 1);
        results.push_back(delivery.finish(*saving));
    }
    if (!stems) {
        return results;
    }
    try {
        const auto written = stems->commit();
        results.insert(results.end(), written.begin(), written.end());
    } catch (...) {
        // A failed call leaves no part of its result behind.
        std::error_code ignored;
        fs::remove(results.front(), ignored);
        throw;
    }
    return results;
}

} // namespace

std::vector<fs::path> mixMusic(const MusicMixerRequest& request, Reporter& reporter) {
    // Refused before the long work, not after it.
    if (request.mode == MusicMode::replace && !request.track) {
        throw KestrovaError("Choose the music track to put under the voice.");
    }
    // Read in blocks; the separated parts wait on disk for the peak the mix is scaled to:
    // memory stays the same whatever the length (but for a track of the person's own).
    reporter.status("Reading audio…");
    AudioEngine::BlockReader sound(request.file, std::nullopt, 2, reporter);
    const double rate = sound.rate();
    std::optional<pipelines::Spool> input;
    spoolStereo(sound, input, reporter);

    reporter.status("Separating voice from music…");
    Parts parts;
    separateInto(input, rate, parts, reporter);

    // Someone speaks where the voice part rises above the music that leaks into it (the voice
    // part's level alone rises with every loud note), and the music turned down takes what
    // leaked into the voice with it. Both are learnt from the whole separation, read back
    // into memory here: only voice-only output keeps memory flat whatever the length.
    std::vector<bool> speech;
    const bool lowered = request.mode == MusicMode::lower || request.mode == MusicMode::duck;
    std::optional<pipelines::Spool> cleaned;
    double musicInVoice = 0;
    if (lowered || (request.mode == MusicMode::replace && request.duckTrack)) {
        const DSP::Separation whole = readWhole(parts, reporter);
        speech = DSP::speechBlocks(whole, rate);
        reporter.checkCancelled();
        if (lowered) {
            const DSP::Separation clean = DSP::withoutLeak(whole, rate, speech);
            musicInVoice = clean.musicInVoice;
            reporter.checkCancelled();
            cleaned.emplace(8);
            spoolCleaned(whole, clean, parts.length, *cleaned);
        }
    }
    // What the passes below read: the raw parts first (for the stems), then the ones mixed.
    pipelines::Spool& mixing = cleaned ? *cleaned : parts.spool;
    Mixer mixer(request, cleaned ? 4 : 0);
    mixer.total = static_cast<int64_t>(parts.length);
    mixer.prepare(speech, rate, musicInVoice, reporter);

    const float mixGain = normalised(mixPeak(mixing, mixer, reporter));
    const float voiceGain = normalised(parts.voicePeak);
    reporter.checkCancelled();
    return deliverMix(mixing, mixer, mixGain, voiceGain, rate, parts.length, reporter);
}

} // namespace kestrova::pipelines
