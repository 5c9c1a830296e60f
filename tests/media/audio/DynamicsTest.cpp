#include "Signals.h"
#include "media/audio/DSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {
namespace {

using test::sine;

TEST(DSPStereo, TellsRealStereoFromMonoSilenceAndOtherLayouts) {
    const std::vector<float> left = sine(440, 8000, 8000, 0.5);
    const auto scaled = [&](float factor) {
        std::vector<float> right = left;
        for (float& x : right) {
            x *= factor;
        }
        return right;
    };
    // Above 200,000 frames only every step-th frame counts: differences elsewhere are unseen.
    std::vector<float> longLeft = sine(440, 48000, 400'000, 0.5);
    std::vector<float> oddsDiffer = longLeft;
    for (std::size_t i = 1; i < oddsDiffer.size(); i += 2) {
        oddsDiffer[i] = -oddsDiffer[i];
    }
    const struct {
        const char* name;
        Channels channels;
        bool stereo;
    } cases[] = {
        {"identical", {left, left}, false},
        {"0.8 % apart", {left, scaled(0.984f)}, false}, // |1 − 0.984| ÷ 1.984 ≈ 0.008
        {"1.2 % apart", {left, scaled(0.976f)}, true},
        {"opposite", {left, scaled(-1)}, true},
        {"silent", {std::vector<float>(100), std::vector<float>(100)}, false},
        {"empty", {{}, {}}, false},
        {"one channel", {left}, false},
        {"three channels", {left, scaled(-1), left}, false},
        {"difference only between sampled frames", {longLeft, oddsDiffer}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DSP::isStereo(c.channels), c.stereo);
    }
    EXPECT_FALSE(DSP::sideRatio({0, 0}, {0, 0}));
    EXPECT_FLOAT_EQ(*DSP::sideRatio({1, 1}, {1, 0}), 1.0f / 3.0f);
}

TEST(DSPDuck, DipsUnderSpeechHoldsThenRecovers) {
    // 1 kHz: blocks of 50 samples; one loud block (2) among 20 silent ones.
    constexpr double rate = 1000;
    std::vector<float> voice(20 * 50, 0.0f);
    for (std::size_t i = 100; i < 150; ++i) {
        voice[i] = 0.5f;
    }
    const std::vector<float> curve = DSP::duckGain({voice, voice}, rate, 0.2f);
    ASSERT_EQ(curve.size(), voice.size());
    const auto at = [&](std::size_t block) { return curve[block * 50]; };
    EXPECT_FLOAT_EQ(at(0), 1);
    EXPECT_FLOAT_EQ(at(1), 1);
    EXPECT_FLOAT_EQ(at(2), 0.6f); // half the way to 0.2
    EXPECT_FLOAT_EQ(at(3), 0.4f);
    // Held down for the 7 blocks after the speech, coming back from the 8th, 8 % per block.
    for (std::size_t block = 3; block <= 9; ++block) {
        EXPECT_LT(at(block), at(block - 1)) << block;
    }
    EXPECT_FLOAT_EQ(at(10), at(9) + 0.08f * (1 - at(9)));
    EXPECT_FLOAT_EQ(at(11), at(10) + 0.08f * (1 - at(10)));
    // Samples inside a block lie on the line to the next block's gain.
    EXPECT_FLOAT_EQ(curve[125], (at(2) + at(3)) / 2);
    EXPECT_FLOAT_EQ(curve.back(), at(19));

    // Silence has a threshold of 0 and no block above it: the music never dips.
    const std::vector<float> still = DSP::duckGain({std::vector<float>(1000)}, rate, 0.2f);
    EXPECT_TRUE(std::all_of(still.begin(), still.end(), [](float g) { return g == 1.0f; }));
    EXPECT_TRUE(DSP::duckGain({{}}, rate, 0.2f).empty());
}

TEST(DSPSoftClip, LeavesTheBodyAndBendsPeaksBelowOne) {
    const struct {
        float in;
        float out;
        float tolerance;
    } cases[] = {
        {0.0f, 0.0f, 0},     {0.5f, 0.5f, 0},        {0.89f, 0.89f, 0},
        {-0.89f, -0.89f, 0}, {1.0f, 0.9738f, 1e-4f}, {-1.0f, -0.9738f, 1e-4f},
        {2.0f, 1.0f, 1e-6f}, {-50.0f, -1.0f, 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(DSP::softClip(c.in), c.out, c.tolerance);
        EXPECT_LE(std::abs(DSP::softClip(c.in)), 1.0f);
    }
    // Continuous and rising through the knee.
    EXPECT_GT(DSP::softClip(0.8901f), 0.89f);
    EXPECT_LT(DSP::softClip(0.8901f), 0.8902f);
}

// A tone at a quarter of the rate, sampled 45° off its crests: every sample is at 0.707 of
// the tone's true peak, which only the oversampled measure sees.
TEST(DSPTruePeak, SeesPeaksBetweenSamplesAndTheLimiterKeepsThemUnderItsCeiling) {
    constexpr double rate = 48000;
    std::vector<float> between(4800);
    for (std::size_t i = 0; i < between.size(); ++i) {
        between[i] = float(0.9 * std::sin(std::numbers::pi / 2 * double(i) + std::numbers::pi / 4));
    }
    EXPECT_NEAR(*std::max_element(between.begin(), between.end()), 0.9 * std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(DSP::truePeak({between}), 0.9, 0.02);

    // Quiet speech-like tone, then a burst of those crests; then quiet again.
    const std::vector<float> quiet = sine(300, rate, 24000, 0.2);
    std::vector<float> signal = quiet;
    signal.insert(signal.end(), between.begin(), between.end());
    signal.insert(signal.end(), quiet.begin(), quiet.end());
    Channels channels{signal, signal};
    DSP::limitTruePeak(channels, rate, -1);
    EXPECT_LE(DSP::truePeak(channels), std::pow(10.0f, -1.0f / 20) * 1.005f);
    EXPECT_EQ(channels[0], channels[1]) << "one gain for both channels";
    // Untouched well before the burst, and back within 1 % a quarter second after it.
    for (std::size_t i = 0; i < 20000; ++i) {
        ASSERT_EQ(channels[0][i], signal[i]) << i;
    }
    const std::size_t after = 24000 + between.size() + 12000;
    EXPECT_NEAR(channels[0][after] / signal[after], 1.0, 0.01);

    // Under the ceiling nothing changes.
    Channels soft{quiet};
    DSP::limitTruePeak(soft, rate, -1);
    EXPECT_EQ(soft[0], quiet);
}

TEST(DSPCompress, TakesTwoThirdsOfTheExcessOffASteadyTone) {
    constexpr double rate = 48000;
    const auto rmsDB = [](const std::vector<float>& x, std::size_t from) {
        return 20 * std::log10(test::rms(x, from, x.size()));
    };
    // RMS −6 dBFS, 20 dB above the threshold: settles 6.67 dB above it.
    Channels loud{sine(1000, rate, 48000, 0.5 * std::sqrt(2.0))};
    DSP::compress(loud, rate, -26, 3);
    EXPECT_NEAR(rmsDB(loud[0], 24000), -26 + 20.0 / 3, 0.1);
    // Below the threshold nothing changes.
    const Channels quiet{sine(1000, rate, 48000, 0.02), sine(1000, rate, 48000, 0.01)};
    Channels same = quiet;
    DSP::compress(same, rate, -26, 3);
    EXPECT_EQ(same, quiet);
}

TEST(DSPHighPass, CutsLowsFromZeroStateAndKeepsHighs) {
    constexpr double rate = 48000;
    // A step at the first sample is an edge: it passes, then decays.
    std::vector<float> step(4800, 1.0f);
    DSP::highPass(step, rate, 80);
    EXPECT_NEAR(step[0], 1.0f, 0.02f);
    EXPECT_LT(std::abs(step.back()), 0.001f);
    std::vector<float> high = sine(4000, rate, 4800, 0.5);
    DSP::highPass(high, rate, 80);
    EXPECT_NEAR(test::rms(high, 2400, 4800), 0.5 / std::sqrt(2.0), 0.01);
}

} // namespace
} // namespace kestrova
