#include "MusicMixerJob.h"

#include "Deliver.h"
#include "Stems.h"
#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"

#include <cstdint>

namespace fs = std::filesystem;

namespace kestrova::ToolJobs {

namespace {

constexpr int kStemBitRate = 192'000;
constexpr float kTrackDuckLevel = 0.35f;
constexpr double kFadeSeconds = 1.5;

// The person's track under the voice: looped from its start, faded out over the last
// 1.5 s, times `level` and the gain curve.
void addTrack(Channels& mix, const Channels& track, const std::vector<float>& gain, float level,
              double rate) {
    const auto fade = static_cast<int64_t>(rate * kFadeSeconds);
    for (std::size_t c = 0; c < mix.size(); ++c) {
        const std::vector<float>& source = track[std::min(c, track.size() - 1)];
        const auto n = static_cast<int64_t>(mix[c].size());
        for (int64_t i = 0; i < n; ++i) {
            const float faded =
                i > n - fade ? static_cast<float>(n - i) / static_cast<float>(fade) : 1.0f;
            const float sample = source[static_cast<std::size_t>(i) % source.size()];
            mix[c][static_cast<std::size_t>(i)] +=
                gain[static_cast<std::size_t>(i)] * (sample * level) * faded;
        }
    }
}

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

std::vector<fs::path> mixMusic(const MusicMixerRequest& request, Reporter& reporter) {
    // Refused before the long work, not after it.
    if (request.mode == MusicMode::replace && !request.track) {
        throw KestrovaError("Choose the music track to put under the voice.");
    }
    reporter.status("Reading audio…");
    AudioEngine::PCM pcm;
    {
        auto reading = Reporter::slice(reporter, 0, 0.12);
        pcm = AudioEngine::loadPCM(request.file, std::nullopt, 2, *reading);
    }
    if (!DSP::isStereo(pcm.channels)) {
        throw KestrovaError("This audio is mono (left and right are identical), so voice and "
                            "music can't be told apart. Try a stereo version.");
    }

    reporter.status("Separating voice from music…");
    const DSP::Separation parts = DSP::separate(pcm.channels, pcm.rate, 2.0f,
                                                AIPipelines::progressWithin(reporter, 0.12, 0.72));
    pcm.channels.clear();

    // Someone speaks where the voice part rises above the music that leaks into it; the voice
    // part's level alone rises with every loud note.
    const std::vector<bool> speech = request.mode == MusicMode::voiceOnly
                                         ? std::vector<bool>{}
                                         : DSP::speechBlocks(parts, pcm.rate);
    Channels mix = parts.voice;
    // The music turned down, with what leaked into the voice part turned down alike.
    const auto addMusic = [&](const std::vector<float>& gain, float constant) {
        const DSP::Separation clean = DSP::withoutLeak(parts, pcm.rate, speech);
        mix = clean.voice;
        for (std::size_t c = 0; c < mix.size(); ++c) {
            for (std::size_t i = 0; i < mix[c].size(); ++i) {
                mix[c][i] += clean.rest[c][i] * (gain.empty() ? constant : gain[i]);
            }
        }
    };
    switch (request.mode) {
    case MusicMode::voiceOnly:
        break;
    case MusicMode::lower:
        addMusic({}, request.level);
        break;
    case MusicMode::duck:
        addMusic(DSP::duckGain(speech, pcm.rate, mix[0].size(), request.level), 1);
        break;
    case MusicMode::replace: {
        reporter.status("Adding your track…");
        const auto silent = Reporter::silent(reporter);
        const Channels track = AudioEngine::loadPCM(*request.track, pcm.rate, 2, *silent).channels;
        if (track.empty() || track[0].empty()) {
            throw KestrovaError("That track has no sound.");
        }
        const std::vector<float> gain =
            request.duckTrack ? DSP::duckGain(speech, pcm.rate, mix[0].size(), kTrackDuckLevel)
                              : std::vector<float>(mix[0].size(), 1.0f);
        addTrack(mix, track, gain, request.level, pcm.rate);
        break;
    }
    }
    DSP::peakNormalize(mix);
    reporter.checkCancelled();

    reporter.status("Saving…");
    std::vector<fs::path> results;
    {
        auto saving = Reporter::slice(reporter, 0.75, 0.95);
        results.push_back(AIPipelines::deliver(mix, pcm.rate, request.file, request.suffix(), 0,
                                               std::nullopt, *saving));
    }
    if (!request.saveStems) {
        return results;
    }
    try {
        Channels voice = parts.voice;
        DSP::peakNormalize(voice);
        // MP3 is written in-process; M4A only where it could not be.
        const AudioFormat format =
            AudioFormats::isUsable(AudioFormat::mp3) ? AudioFormat::mp3 : AudioFormat::m4a;
        const auto stems =
            AIPipelines::writeStems({{voice, "voice"}, {parts.rest, "music"}}, pcm.rate,
                                    request.file, format, kStemBitRate, reporter.context());
        results.insert(results.end(), stems.begin(), stems.end());
    } catch (...) {
        // A failed call leaves no part of its result behind.
        std::error_code ignored;
        fs::remove(results.front(), ignored);
        throw;
    }
    return results;
}

} // namespace kestrova::ToolJobs
