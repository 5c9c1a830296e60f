/*
 * Checks that resampling changes the number of samples but not the pitch or level of a tone, and
 * that equal rates and empty input pass straight through.
 */
#include "Signals.h"
#include "media/audio/AudioEngine.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(AudioResample, ChangesTheRateAndKeepsTheTone) {
    const auto tone = test::sine(1000, 24000, 24000, 0.5);
    const auto up = AudioEngine::resample(tone, 24000, 48000);
    EXPECT_NEAR(static_cast<double>(up.size()), 48000, 2);
    // Both measurements cover the same stretch of time: 4000 at 24 kHz and 8000 at 48 kHz are each
    // a sixth of a second.
    const double before = DSP::tonePower(tone, 24000, 1000, 4000, 16000);
    const double after = DSP::tonePower(up, 48000, 1000, 8000, 32000);
    // Twice the samples over the same stretch of sound: four times the Goertzel power.
    EXPECT_NEAR(10 * std::log10(after / before / 4), 0, 0.1);

    const auto same = AudioEngine::resample(tone, 44100, 44100);
    EXPECT_EQ(same, tone);
    EXPECT_TRUE(AudioEngine::resample({}, 44100, 48000).empty());
    const auto down = AudioEngine::resample(test::sine(440, 96000, 96000, 0.5), 96000, 48000);
    EXPECT_NEAR(static_cast<double>(down.size()), 48000, 2);
}

} // namespace
} // namespace kestrova
