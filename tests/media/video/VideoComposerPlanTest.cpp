/*
 * Checks the arithmetic behind a cut video without opening any media. Track timing gives a frame
 * duration, planKeptRanges snaps the kept ranges to that frame grid and lays them end to end, and
 * joinGain reads the resulting plan to fade sound around the joins. The choice between replacing
 * and mixing sound is tested on its own.
 */
#include "media/video/ComposerPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova::VideoComposer {
namespace {

struct RateCase {
    TrackTiming timing;
    MediaTime expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RateCase's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "video " << c.timing.hasVideo << " rate " << c.timing.nominalRate;
    if (c.timing.minFrameDuration) {
        *out << " min " << c.timing.minFrameDuration->value << "/"
             << c.timing.minFrameDuration->timescale;
    }
}

class FrameDurationTable : public ::testing::TestWithParam<RateCase> {};

// Value and timescale are compared separately, so an equal duration in other terms fails:
// 512/12800 must not come back as 1/25.
TEST_P(FrameDurationTable, KeepsTheSourceRate) {
    const MediaTime got = frameDuration(GetParam().timing);
    EXPECT_EQ(got.value, GetParam().expected.value);
    EXPECT_EQ(got.timescale, GetParam().expected.timescale);
}

// NaN compares false with every number, so it shows which way a range or threshold check falls.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, FrameDurationTable,
    ::testing::Values(
        RateCase{{true, 23.976f, {}}, {1001, 24000}}, RateCase{{true, 23.98f, {}}, {1001, 24000}},
        RateCase{{true, 29.97f, {}}, {1001, 30000}}, RateCase{{true, 59.94f, {}}, {1001, 60000}},
        RateCase{{true, 30.0f, {}}, {1, 30}}, // 0.03 away from 29.97
        RateCase{{true, 25.0f, {}}, {1, 25}}, RateCase{{true, 24.0f, {}}, {1, 24}},
        RateCase{{true, 12.4f, {}}, {1, 12}}, RateCase{{true, 47.5f, {}}, {1, 48}},
        RateCase{{true, 10.0f, {}}, {1, 10}}, RateCase{{true, 120.0f, {}}, {1, 120}},
        // Outside 10…120 the minimum frame duration decides, within [1/121, 0.1] s.
        RateCase{{true, 0.0f, MediaTime{1, 25}}, {1, 25}},
        RateCase{{true, 0.0f, MediaTime{512, 12800}}, {512, 12800}}, // kept as given
        RateCase{{true, 240.0f, MediaTime{1, 240}}, {1, 30}},
        RateCase{{true, 5.0f, MediaTime{1, 5}}, {1, 30}}, RateCase{{true, 0.0f, {}}, {1, 30}},
        RateCase{{true, kNaN, MediaTime{1, 50}}, {1, 50}},
        RateCase{{true, 0.0f, MediaTime{1, 0}}, {1, 30}}, // invalid duration
        RateCase{{false, 25.0f, {}}, {1, 30}}));          // no video track

TEST(KeptRanges, SnapsBothEndsToWholeFrames) {
    // 30 fps, 1.01…2.02 s: frames 30 to 61.
    const KeptPlan plan = planKeptRanges({{1.01, 2.02}}, {1, 30}, 10);
    // ASSERT ends the test here on a wrong count, before pieces[0] could be read out of bounds.
    ASSERT_EQ(plan.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(plan.pieces[0].sourceStart, 1.0);
    // Ends go to the nearest frame: 1.01 × 30 = 30.3 gives 30, and 2.02 × 30 = 60.6 gives 61.
    EXPECT_DOUBLE_EQ(plan.pieces[0].sourceEnd, 61.0 / 30);
    EXPECT_NEAR(plan.length(), 1.0333, 1e-4);

    // 29.97 fps: a start at 10 s lands on frame 300, at 10.01 s.
    const KeptPlan ntsc = planKeptRanges({{10, 12}}, {1001, 30000}, 60);
    ASSERT_EQ(ntsc.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(ntsc.pieces[0].sourceStart, 10.01);
}

TEST(KeptRanges, KeepsTheGivenOrderAndCutsAtTheEnd) {
    const KeptPlan plan = planKeptRanges({{5, 8}, {1, 3}, {9, 99}}, {1, 30}, 10);
    ASSERT_EQ(plan.pieces.size(), 3u);
    EXPECT_DOUBLE_EQ(plan.pieces[0].sourceStart, 5);
    EXPECT_DOUBLE_EQ(plan.pieces[1].sourceStart, 1);
    EXPECT_DOUBLE_EQ(plan.pieces[1].outputStart, 3);
    EXPECT_DOUBLE_EQ(plan.pieces[2].sourceEnd, 10); // cut at the video's end
    // Lengths of 3, 2 and 1 s add up to joins at 3, 5 and 6, so the last entry is the end of the
    // output, not a cut between pieces.
    EXPECT_EQ(plan.joins, (std::vector<double>{3, 5, 6}));
}

TEST(KeptRanges, SkipsTinyAndBackwardPieces) {
    // One 30 fps frame (0.033 s) is dropped, two (0.067 s) are kept; a reversed range and
    // one starting after the end have negative length.
    const KeptPlan plan = planKeptRanges({{1, 1.0334}, {2, 2.0667}, {4, 3}, {12, 13}}, {1, 30}, 10);
    ASSERT_EQ(plan.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(plan.pieces[0].sourceStart, 2);
    EXPECT_TRUE(planKeptRanges({{3, 3}}, {1, 30}, 10).pieces.empty());
    EXPECT_TRUE(planKeptRanges({}, {1, 30}, 10).pieces.empty());
}

TEST(JoinFades, RampOnlyAroundInnerJoins) {
    const KeptPlan plan = planKeptRanges({{0, 1}, {2, 3}, {4, 5}}, {1, 30}, 10);
    ASSERT_EQ(plan.joins, (std::vector<double>{1, 2, 3}));
    struct Probe {
        double t;
        float gain;
    };
    // The ramp is 15 ms on each side: 0.9925 lies 7.5 ms before the join at 1, hence half gain. At
    // 2.999 the gain is still 1, because the join at 3 is the end of the output.
    for (const Probe& p : {Probe{0, 1}, Probe{0.5, 1}, Probe{0.985, 1}, Probe{0.9925, 0.5f},
                           Probe{1.0, 0}, Probe{1.0075, 0.5f}, Probe{1.015, 1}, Probe{1.9925, 0.5f},
                           Probe{2.0, 0}, Probe{2.5, 1}, Probe{2.999, 1}}) {
        SCOPED_TRACE(p.t);
        EXPECT_NEAR(joinGain(plan, p.t), p.gain, 1e-3);
    }
    // One piece: no fades at all, not even at its ends.
    const KeptPlan single = planKeptRanges({{0, 1}}, {1, 30}, 10);
    EXPECT_EQ(joinGain(single, 0.0), 1.0f);
    EXPECT_EQ(joinGain(single, 0.999), 1.0f);
}

TEST(SoundRule, PicksCopyOrMixAtOneThousandth) {
    struct Case {
        float volume;
        SoundPath path;
    };
    // The threshold itself belongs to Replace, and so do negative and NaN volumes; Mix starts just
    // above it.
    for (const Case& c : {Case{0, SoundPath::Replace}, Case{0.001f, SoundPath::Replace},
                          Case{-1, SoundPath::Replace}, Case{kNaN, SoundPath::Replace},
                          Case{0.0011f, SoundPath::Mix}, Case{0.12f, SoundPath::Mix},
                          Case{1, SoundPath::Mix}, Case{2, SoundPath::Mix}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(soundPath(c.volume), c.path);
    }
}

} // namespace
} // namespace kestrova::VideoComposer
