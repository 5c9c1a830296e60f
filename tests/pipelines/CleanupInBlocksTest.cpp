// The sound clean-up jobs read, work and write in blocks; their results must be what the
// same work on the whole recording in memory gives.
#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/VocalRemoverJob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;

// The scale-invariant signal-to-distortion ratio of `estimate` against `reference`, in dB,
// over every channel of the common length.
double siSdr(const Channels& reference, const Channels& estimate) {
    double ss = 0, se = 0, ee = 0;
    for (std::size_t c = 0; c < std::min(reference.size(), estimate.size()); ++c) {
        const std::size_t n = std::min(reference[c].size(), estimate[c].size());
        for (std::size_t i = 0; i < n; ++i) {
            const double s = reference[c][i], e = estimate[c][i];
            ss += s * s;
            se += s * e;
            ee += e * e;
        }
    }
    const double alpha = se / ss;
    const double target = alpha * alpha * ss;
    return 10 * std::log10(target / (ee - 2 * alpha * se + target));
}

Channels normalised(Channels channels) {
    DSP::peakNormalize(channels);
    return channels;
}

// Far above the 0.1 dB that would be heard: only the file's 16-bit rounding differs.
constexpr double kSame = 60;

TEST(CleanupInBlocks, ResultsMatchTheWholeRecordingInMemory) {
    const test::ScratchDir sources;
    // Several seconds at 44.1 kHz: about ten blocks, with hum for the hum's own passes.
    const fs::path noisy = sources / "noisy.wav";
    ffmpeg({"-i", speech(sources.path()).string(), "-f", "lavfi", "-i",
            "anoisesrc=color=pink:amplitude=0.03:sample_rate=44100:duration=10", "-f", "lavfi",
            "-i", "sine=frequency=50:sample_rate=44100:duration=10", "-filter_complex",
            "[0]aresample=44100,pan=stereo|c0=c0|c1=0.8*c0[v];[1]pan=stereo|c0=c0|c1=c0[n];"
            "[2]volume=0.4,pan=stereo|c0=c0|c1=c0[h];[v][n][h]amix=inputs=3:duration=first:"
            "normalize=0",
            "-c:a", "pcm_s16le", noisy.string()});
    const fs::path wav = song(sources.path());
    TestRun loading;

    {
        SCOPED_TRACE("noise");
        TestRun run;
        const fs::path result = pipelines::removeNoise({.file = noisy}, *run);
        EXPECT_EQ(run.statuses[2], "Removed 50 Hz hum. Removing noise…");
        AudioEngine::PCM pcm = AudioEngine::loadPCM(noisy, std::nullopt, std::nullopt, *loading);
        ASSERT_GT(pcm.channels[0].size(), 5 * AudioEngine::BlockReader::kBlockFrames);
        ASSERT_TRUE(DSP::removeHum(pcm.channels, pcm.rate));
        const Channels whole = DSP::denoise(pcm.channels, pcm.rate, DSP::Strength::medium);
        const Channels blocks = samples(result);
        ASSERT_EQ(blocks[0].size(), whole[0].size());
        EXPECT_GT(siSdr(whole, blocks), kSame);
    }

    const AudioEngine::PCM song = AudioEngine::loadPCM(wav, std::nullopt, 2, *loading);
    {
        SCOPED_TRACE("vocal remover");
        TestRun run;
        const auto stems = pipelines::removeVocals(
            {.file = wav, .instrumental = true, .vocals = true, .format = AudioFormat::wav}, *run);
        ASSERT_EQ(stems.size(), 2u);
        const DSP::Separation parts = DSP::separate(song.channels, song.rate, 1.6f);
        EXPECT_GT(siSdr(parts.rest, samples(stems[0])), kSame);
        EXPECT_GT(siSdr(normalised(parts.voice), samples(stems[1])), kSame);
    }
    {
        SCOPED_TRACE("music removal");
        const DSP::Separation parts = DSP::separate(song.channels, song.rate, 2.0f);
        // Ducking hears speech apart from the leaking music and turns the leak down with it.
        const std::vector<bool> speech = DSP::speechBlocks(parts, song.rate);
        const DSP::Separation clean = DSP::withoutLeak(parts, song.rate, speech);
        const std::vector<float> gain =
            DSP::duckGain(speech, song.rate, clean.voice[0].size(), 0.25f);
        Channels ducked = clean.voice;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < ducked[c].size(); ++i) {
                ducked[c][i] += clean.rest[c][i] * gain[i];
            }
        }
        for (const auto& [mode, expected] :
             {std::pair{pipelines::MusicMode::voiceOnly, normalised(parts.voice)},
              std::pair{pipelines::MusicMode::duck, normalised(ducked)}}) {
            TestRun run;
            const auto results = pipelines::mixMusic(
                {.file = wav, .mode = mode, .level = 0.25f, .saveStems = true}, *run);
            ASSERT_EQ(results.size(), 3u);
            EXPECT_GT(siSdr(expected, samples(results[0])), kSame);
            // The stems are MP3s, a lossy encoding: close, not the same.
            EXPECT_GT(siSdr(normalised(parts.voice), samples(results[1])), 15);
        }
    }
}

} // namespace
} // namespace kestrova
