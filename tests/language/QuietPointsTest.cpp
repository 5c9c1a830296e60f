#include "language/QuietPoints.h"

#include <gtest/gtest.h>

#include <vector>

using kestrova::QuietPoints::cutPoints;

namespace {

constexpr double kQuietRate = 16000;

std::vector<float> loudSamples(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * kQuietRate), 0.5f);
}

std::size_t at(double seconds) {
    return static_cast<std::size_t>(seconds * kQuietRate);
}

} // namespace

TEST(QuietPoints, ShortRecordingsAreOnePiece) {
    const struct {
        double seconds;
        std::vector<std::size_t> cuts;
    } cases[] = {
        {0, {0, 0}},
        {1, {0, at(1)}},
        {58, {0, at(58)}},
        // Past 58 s a cut is due; all windows are equally loud, so the first one wins.
        {58.1, {0, at(42) + 400, at(58.1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto samples = loudSamples(c.seconds);
        EXPECT_EQ(cutPoints(samples, kQuietRate), c.cuts);
    }
}

TEST(QuietPoints, CutsAtTheCentreOfTheFirstQuietestWindow) {
    auto samples = loudSamples(140);
    // A pause of two windows at 45 s, and a slightly louder one later in the span.
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(at(45)),
              samples.begin() + static_cast<std::ptrdiff_t>(at(45.1)), 0.0f);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(at(48)),
              samples.begin() + static_cast<std::ptrdiff_t>(at(48.1)), 0.01f);
    const auto cuts = cutPoints(samples, kQuietRate);
    ASSERT_EQ(cuts.size(), 4u);
    EXPECT_EQ(cuts[1], at(45) + 400);
    // The next search starts from that cut: 45.025 + 42 s.
    EXPECT_EQ(cuts[2], at(45) + 400 + at(42) + 400);
    EXPECT_EQ(cuts[3], samples.size());
}

TEST(QuietPoints, TenMinutesGivePiecesOf42To50Seconds) {
    auto samples = loudSamples(600);
    // Pauses scattered at uneven places, one in every search span.
    for (double pause = 7.3; pause < 600; pause += 5.3) {
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(at(pause)),
                  samples.begin() + static_cast<std::ptrdiff_t>(at(pause + 0.2)), 0.0f);
    }
    const auto cuts = cutPoints(samples, kQuietRate);
    ASSERT_GE(cuts.size(), 13u);
    for (std::size_t i = 1; i + 1 < cuts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::size_t length = cuts[i] - cuts[i - 1];
        EXPECT_GE(length, at(42));
        EXPECT_LE(length, at(50));
        EXPECT_EQ(samples[cuts[i]], 0.0f) << "cut in speech although a pause was near";
    }
    EXPECT_LE(cuts.back() - cuts[cuts.size() - 2], at(58));
}
