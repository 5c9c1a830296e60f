/*
 * Checks how SpeedTracker turns the times of finished steps into seconds per step, and how those
 * become the time left and an estimate. The learned values are kept in Settings as a JSON object
 * whose keys join picture size and frame count, such as "480x832/81". The tests either record
 * steps or write that setting directly, then ask for a figure. The fixture removes the setting
 * around each test, since it would otherwise carry over.
 */
#include "aivideo/ShotSpeed.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::VideoModel;
using captions::VideoAspect;

namespace {

struct SpeedTest : ::testing::Test {
    void SetUp() override { Settings::remove(Settings::kVideoModelSecondsPerStep); }
    void TearDown() override { Settings::remove(Settings::kVideoModelSecondsPerStep); }
    static void learn(const std::string& json) {
        // Replaces the whole setting. Trackers made earlier see the change because they read it
        // when asked, which lets the tests share the constant tracker below.
        Settings::setString(Settings::kVideoModelSecondsPerStep, json);
    }
    const SpeedTracker vertical{shotSize(VideoAspect::Vertical)};
};

TEST_F(SpeedTest, NothingLearnedGivesNoEstimate) {
    EXPECT_FALSE(estimate({33}, VideoAspect::Vertical, ShotQuality::Fast).has_value());
    // With no shots, no learned speed is needed and only the fixed 25 s remains.
    EXPECT_EQ(estimate({}, VideoAspect::Vertical, ShotQuality::Fast), 25.0);
    EXPECT_FALSE(vertical.secondsLeft({33}, 2, 12).has_value());
}

TEST_F(SpeedTest, LearnsFromTheStepBeforeAndBlends) {
    SpeedTracker tracker(shotSize(VideoAspect::Vertical));
    tracker.record(81, 1, 4.0); // the first step is only the reference
    EXPECT_FALSE(tracker.secondsPerStep(81).has_value());
    tracker.record(81, 2, 6.5);
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(81), 2.5);
    tracker.record(81, 3, 6.0); // not later: learns nothing, but is the new reference
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(81), 2.5);
    tracker.record(81, 4, 9.5); // 3.5 blended: 3.5 × 0.3 + 2.5 × 0.7
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(81), 2.8);
    learn(R"({"480x832/81": 2.0})");
    // The new time is blended with the stored 2.0, not with the 2.8 from before: 12.5 - 9.5 = 3.0,
    // and 3.0 × 0.3 + 2.0 × 0.7 = 2.3.
    tracker.record(81, 5, 12.5);
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(81), 2.3);
    // A new shot's first step resets the reference, so its start is not learned.
    tracker.record(81, 1, 0.5);
    tracker.record(81, 2, 2.5);
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(81), 2.0 * 0.3 + 2.3 * 0.7);
}

TEST_F(SpeedTest, OtherLengthsOfTheSameSizeAreScaled) {
    learn(R"({"480x832/81": 2.0})");
    // Frames count in groups of four after the first: 33 gives 9 and 81 gives 21, so 2.0 × (9 /
    // 21)^1.5 is about 0.561.
    EXPECT_NEAR(*vertical.secondsPerStep(33), 0.561, 0.001);
    EXPECT_NEAR(*vertical.secondsPerStep(49), 0.974, 0.001);
    EXPECT_NEAR(*vertical.secondsPerStep(65), 1.457, 0.001);
    // Scaling works between lengths only; a speed learned at one picture size says nothing about
    // another.
    EXPECT_FALSE(SpeedTracker(shotSize(VideoAspect::Square)).secondsPerStep(33).has_value());
    learn(R"({"480x832/x": 2.0})");
    EXPECT_FALSE(vertical.secondsPerStep(33).has_value());
}

TEST_F(SpeedTest, TimeLeftAndEstimate) {
    learn(R"({"480x832/33": 0.5, "480x832/81": 2.0})");
    // Fifteen steps of 0.5 s remain in the current shot and 20 of 2.0 s in the next: 7.5 + 40,
    // plus 4, is 51.5.
    EXPECT_DOUBLE_EQ(*vertical.secondsLeft({33, 81}, 5, 20), 51.5);
    // All steps of both shots count here: 10 + 40 + 25 = 75.
    EXPECT_DOUBLE_EQ(*estimate({33, 81}, VideoAspect::Vertical, ShotQuality::Balanced), 75.0);
    EXPECT_FALSE(estimate({33}, VideoAspect::Wide, ShotQuality::Balanced).has_value());
}

TEST_F(SpeedTest, AnUnusableSettingIsNothingUntilTheNextLearnedStep) {
    learn(R"({"480x832/33": "fast", "480x832/81": 2.0})");
    // One value that isn't a number spoils the whole object, even the usable entry for 81 frames.
    EXPECT_FALSE(vertical.secondsPerStep(81).has_value());
    learn("not json");
    EXPECT_FALSE(vertical.secondsPerStep(81).has_value());
    SpeedTracker tracker(shotSize(VideoAspect::Vertical));
    tracker.record(33, 1, 1.0);
    tracker.record(33, 2, 1.5);
    // The unreadable text doesn't block learning: 1.5 - 1.0 is stored as it is, with nothing to
    // blend it with.
    EXPECT_DOUBLE_EQ(*tracker.secondsPerStep(33), 0.5);
}

TEST(ShotSpeed, DurationTexts) {
    // The unit is chosen before rounding, so 89.6 gives "90 s" while 90 gives 1.5 minutes, rounded
    // to "2 min". Hours begin at 5400 s, and very short times show as 1 s.
    const std::pair<double, const char*> cases[] = {
        {0.4, "1 s"},   {89.4, "89 s"}, {89.6, "90 s"},   {90, "2 min"},
        {149, "2 min"}, {150, "3 min"}, {5399, "90 min"}, {5400, "1.5 h"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(duration(seconds), text) << seconds;
    }
}

} // namespace
