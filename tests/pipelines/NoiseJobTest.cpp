/*
 * Feeds the noise-removal job speech with known faults and measures what comes back. The job tests
 * have ffmpeg mix a noisy input into a scratch folder of its own, run the job, and then check the
 * saved file and the recorded status lines. Two tests skip the job and call the denoiser and the
 * studio voice chain on samples in memory, where a result can be compared with the exact signal it
 * came from.
 */
#include "pipelines/NoiseJob.h"
#include "AudioFiles.h"
#include "CancelCheck.h"
#include "CleanupFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;
using pipelines::NoiseRequest;

// `name`: the speech at 44.1 kHz stereo under white noise, with 50 Hz mains hum when asked.
fs::path noisySpeech(const fs::path& folder, const std::string& name, bool hum) {
    const fs::path out = folder / name;
    // The labels follow the order of the inputs below: speech, noise, hum. `normalize=0` stops
    // amix from scaling the inputs down, so the noise and hum keep their set levels, and
    // `duration=first` ends the mix with the speech. Without hum the sine is multiplied by 0, so
    // one graph serves both cases.
    const std::string filters =
        "[0]aresample=44100,pan=stereo|c0=c0|c1=0.9*c0[v];[1]pan=stereo|c0=c0|c1=c0[n];"
        "[2]volume=" +
        std::string(hum ? "0.5" : "0") +
        ",pan=stereo|c0=c0|c1=c0[h];[v][n][h]amix=inputs=3:duration=first:normalize=0";
    ffmpeg({"-i", speech(folder).string(), "-f", "lavfi", "-i",
            "anoisesrc=color=white:amplitude=0.02:sample_rate=44100:duration=10", "-f", "lavfi",
            "-i", "sine=frequency=50:sample_rate=44100:duration=10", "-filter_complex", filters,
            "-c:a", "pcm_s16le", out.string()});
    return out;
}

// Power at 50 Hz of both channels mixed to one. The samples are taken to be at 44.1 kHz; at
// another rate the measured tone would not be 50 Hz.
double humPower(const fs::path& file) {
    const std::vector<float> mono = DSP::mixDown(samples(file));
    return DSP::tonePower(mono, 44100, 50, 0, mono.size());
}

TEST(NoiseJob, StrongRemovalKeepsSpeechUnderMildNoise) {
    const test::ScratchDir folder;
    const std::vector<float> clean = samples(speech(folder.path()))[0];
    const double rate = 22050;
    const auto frame = size_t(0.02 * rate);
    // Mean power of one 20 ms frame (441 samples). Samples past the end count as zero, so a
    // shorter cleaned signal reads as lost sound, not as an invalid access.
    const auto power = [&](const std::vector<float>& x, size_t at) {
        double sum = 0;
        for (size_t i = at; i < at + frame && i < x.size(); ++i) {
            sum += double(x[i]) * x[i];
        }
        return sum / double(frame);
    };
    std::vector<double> levels;
    for (size_t at = 0; at + frame <= clean.size(); at += frame) {
        // The tiny floor keeps the logarithm finite: a frame of pure zeros becomes −200 dB.
        levels.push_back(10 * std::log10(power(clean, at) + 1e-20));
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The 95th percentile, not the maximum, so that a few clicks can't set the level. With 101
    // frames this is index 95 of 0 to 100.
    const double loud = sorted[size_t(0.95 * double(sorted.size() - 1))];
    // Speech frames: within 20 dB of the loud ones; the noise 10 dB under their mean power.
    double speechPower = 0;
    int speaking = 0;
    for (size_t j = 0; j < levels.size(); ++j) {
        if (levels[j] >= loud - 20) {
            speechPower += power(clean, j * frame);
            ++speaking;
        }
    }
    // Never a division by zero: the frame that gave `loud` passes its own threshold.
    speechPower /= speaking;
    std::vector<float> noisy = clean;
    uint32_t seed = 12345;
    // Uniform noise between −A and A has mean power A²/3. For speech of power 0.01 the noise
    // should have 0.001, so A = √0.003 ≈ 0.055.
    const double amplitude = std::sqrt(3 * speechPower / 10); // uniform noise of that power
    for (float& x : noisy) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives the same
        // noise on every run. The upper 24 bits, divided by 2^24 and stretched, fall in −1 up to
        // but not including 1.
        seed = seed * 1664525u + 1013904223u;
        x += float(amplitude * (2.0 * double(seed >> 8) / double(1u << 24) - 1.0));
    }
    const Channels cleaned = DSP::denoise({noisy}, rate, DSP::Strength::strong);
    int eaten = 0;
    for (size_t j = 0; j < levels.size(); ++j) {
        if (levels[j] >= loud - 20) {
            // A frame is eaten when it ends more than 10 dB below the clean speech, not the noisy
            // input: one at −30 dB clean counts below −40 dB.
            eaten += 10 * std::log10(power(cleaned[0], j * frame) + 1e-20) < levels[j] - 10;
        }
    }
    EXPECT_LE(double(eaten) / speaking, 0.03) << eaten << " of " << speaking << " speech frames";
}

TEST(NoiseJob, StudioVoiceRemovesHumAndReachesPodcastLoudness) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path input = noisySpeech(sources.path(), "hum.wav", true);
    const fs::path result =
        pipelines::removeNoise({.file = input, .strength = DSP::Strength::studio}, *run);
    EXPECT_EQ(result, run.folder / "hum studio voice.wav");
    EXPECT_EQ(streams(result), std::vector<std::string>{"pcm_s16le,audio,2"});
    EXPECT_NEAR(duration(result), duration(input), 0.01);
    // The hum is announced even at the studio strength, and removed.
    EXPECT_EQ(run.statuses,
              (std::vector<std::string>{"Reading audio…", "Checking for electrical hum…",
                                        "Removed 50 Hz hum. Removing noise…",
                                        "Studio voice: evening out and setting podcast loudness…",
                                        "Saving…"}));
    // A hundredth of the power is a drop of 20 dB, and it must hold after the loudness gain, which
    // lifts any hum that is left.
    EXPECT_LT(humPower(result), humPower(input) / 100);
    // The ffmpeg program's loudness meter agrees, and sees no true peak over −1 dBTP.
    const Loudness measured = ebur128(result);
    EXPECT_NEAR(measured.integrated, -16, 0.5);
    EXPECT_LT(measured.truePeak, -1.0);
}

TEST(NoiseJob, StrengthsNameTheResultAndAnnounceTheirWork) {
    const test::ScratchDir sources;
    const fs::path input = noisySpeech(sources.path(), "talk.wav", false);
    const fs::path video = withPicture(input, sources / "talk.mp4");
    const struct {
        DSP::Strength strength;
        fs::path file;
        std::string name;
        std::string announced;
    } cases[] = {
        {DSP::Strength::light, input, "talk clean.wav", "Removing noise…"},
        {DSP::Strength::medium, video, "talk clean.mp4", "Removing noise…"},
        {DSP::Strength::studio, input, "talk studio voice.wav", "Cleaning the voice…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, so the status at index 2 belongs to this strength. It follows
        // the reading and hum-check lines, and names the strength's own work because this input
        // has no hum.
        TestRun run;
        const fs::path result =
            pipelines::removeNoise({.file = c.file, .strength = c.strength}, *run);
        EXPECT_EQ(result.filename(), c.name);
        ASSERT_GE(run.statuses.size(), 3u);
        EXPECT_EQ(run.statuses[2], c.announced);
    }
    // A video keeps its picture; only the sound is new.
    TestRun run;
    const fs::path cleaned = pipelines::removeNoise({.file = video}, *run);
    EXPECT_EQ(streams(cleaned), (std::vector<std::string>{"h264,video", "aac,audio,2"}));
    // Looser than for WAV: AAC is stored in blocks of 1024 samples, about 23 ms at 44.1 kHz.
    EXPECT_NEAR(duration(cleaned), duration(video), 0.05);
}

TEST(NoiseJob, StudioChainKeepsSilenceAndNeverExceedsFullScale) {
    constexpr double rate = 48000;
    const Channels silence(2, std::vector<float>(rate));
    EXPECT_EQ(pipelines::studioVoice(silence, rate), silence);
    // Very quiet speech-like sound: the first gain is capped, later corrections are not,
    // and the limiter keeps every sample within full scale.
    Channels quiet{std::vector<float>(3 * 48000)};
    for (std::size_t i = 0; i < quiet[0].size(); ++i) {
        // A 300 Hz tone, a quarter second on and a quarter second off, peaking at −60 dB of full
        // scale. Reaching −16 LUFS therefore takes more than 40 dB of gain.
        const double t = double(i) / rate;
        quiet[0][i] = float(0.001 * std::sin(2 * std::numbers::pi * 300 * t) *
                            (std::sin(2 * std::numbers::pi * 2 * t) > 0));
    }
    const Channels loud = pipelines::studioVoice(quiet, rate);
    ASSERT_EQ(loud.size(), 1u);
    ASSERT_EQ(loud[0].size(), quiet[0].size());
    // The one channel is passed as both left and right because loudness adds up the power of the
    // channels; measured alone it would read about 3 dB lower.
    EXPECT_NEAR(*DSP::integratedLoudness({loud[0], loud[0]}, rate), -16, 0.5);
    EXPECT_LE(peak(loud), 1.0f);
}

TEST(NoiseJob, CancelLeavesNothing) {
    const test::ScratchDir sources;
    const fs::path input = noisySpeech(sources.path(), "talk.wav", false);
    // The input must be free of hum, since with hum the status text would start with "Removed 50
    // Hz hum." and differ from the one given here.
    expectCancelLeavesNothing("Removing noise…", [&](Reporter& reporter) {
        pipelines::removeNoise({.file = input}, reporter);
    });
}

} // namespace
} // namespace kestrova
