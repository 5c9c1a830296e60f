/*
 * Checks the estimate of an audio file's size from its duration and bitrate, both for exact byte
 * counts and for inputs whose result can't be held in 64 bits.
 */
#include "pipelines/AIPipelines.h"

#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

TEST(SizeEstimate, BitrateTimesDurationWithTwoPercentTruncated) {
    struct Case {
        double duration;
        int bitrate;
        int64_t bytes;
    };
    // Bits become bytes by dividing by 8, then 2% is added: 60 s × 64000 / 8 is 480,000, and ×
    // 1.02 gives 489,600.
    const std::vector<Case> cases = {
        {60, 64000, 489600},     {3600, 64000, 29376000},
        {3600, 32000, 14688000}, {1, 1000, 127}, // 127.5 truncated
        {0.5, 64000, 4080},                      // fractions of a second count
        {0, 64000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s at " << c.bitrate);
        EXPECT_EQ(pipelines::estimateBytes(c.duration, c.bitrate), c.bytes);
    }
}

TEST(SizeEstimate, RefusesResultsBeyondSixtyFourBits) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own case because every ordered comparison with it is false, so a plain "too
    // large" test would let it through. The accepted 1e13 s below comes to about 4.08e17 bytes,
    // within the 64-bit limit of about 9.2e18.
    for (const double duration : {1e300, inf, std::nan("")}) {
        SCOPED_TRACE(duration);
        EXPECT_THROW(pipelines::estimateBytes(duration, 320000), KestrovaError);
    }
    // Just inside the range still answers.
    EXPECT_GT(pipelines::estimateBytes(1e13, 320000), int64_t(4e17));
}

} // namespace
} // namespace kestrova
