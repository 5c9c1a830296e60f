/*
 * Pins the number rules behind video encoding with hand-worked values: bitrates, frame sizes,
 * key-frame spacing, size targets, time ranges, retries and GIF timing. Everything here is plain
 * arithmetic, so no video is opened or encoded. Most tests walk a table of cases and tag failures
 * with the input, which tells the rows apart. The tests share no state, but the size-plan test
 * changes one set of video facts as it goes, so its later checks depend on the earlier
 * assignments.
 */
#include "core/KestrovaError.h"
#include "media/VideoEncoder.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kestrova::VideoEngine {
namespace {

TEST(VideoRules, Bitrate) {
    struct Case {
        double w, h;
        float fps;
        double bpp;
        bool hevc;
        int expected;
    };
    // The rate is width × height × fps × bits per pixel, cut to a whole number: 1280 × 720 × 29.97
    // × 0.045 is 1,242,915.8 and gives 1,242,915. At 120 fps the rate is only twice that at 30,
    // not four times, and HEVC takes 0.65 of the H.264 figure.
    for (const Case& c : {Case{1920, 1080, 30, 0.07, false, 4'354'560},
                          Case{1920, 1080, 120, 0.07, false, 8'709'120},
                          Case{1920, 1080, 30, 0.07, true, 2'830'464},
                          Case{1280, 720, 29.97f, 0.045, false, 1'242'915}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(bitrate(c.w, c.h, c.fps, c.bpp, c.hevc), c.expected);
    }
}

TEST(VideoRules, ScaledAndEvenSizes) {
    // The limit applies to the longer side, whichever way the picture stands, and only ever
    // shrinks: 1280 × 720 under a limit of 1920 stays as it is, as it does with no limit.
    EXPECT_EQ(scaledSize({3840, 2160}, 1920), (Size{1920, 1080}));
    EXPECT_EQ(scaledSize({1080, 1920}, 1280), (Size{720, 1280}));
    EXPECT_EQ(scaledSize({1280, 720}, 1920), (Size{1280, 720}));
    EXPECT_EQ(scaledSize({1280, 720}, std::nullopt), (Size{1280, 720}));
    // The scaled size keeps its fraction (1080 × 854 / 1920); making it even is left to evenSide.
    EXPECT_DOUBLE_EQ(scaledSize({1920, 1080}, 854).height, 480.375);
    struct Case {
        double side;
        int even;
    };
    // Sides go down to an even number, but never below 2, so 0 and 1 still give a usable size.
    for (const Case& c : {Case{480.375, 480}, Case{1281, 1280}, Case{721, 720}, Case{1, 2},
                          Case{0, 2}, Case{853.33, 852}}) {
        EXPECT_EQ(evenSide(c.side), c.even) << c.side;
    }
}

TEST(VideoRules, KeyFrameIntervals) {
    struct Case {
        double fps;
        int interval;
    };
    // The rate is rounded before it is doubled: 12.5 becomes 13 and gives 26, where doubling first
    // would give 25. A rate of 0 counts as 30 fps, and 0.4, which rounds to 0, is raised to an
    // interval of 1.
    for (const Case& c : {Case{29.97, 60}, Case{23.976, 48}, Case{12.5, 26}, Case{0, 60},
                          Case{0.4, 1}, Case{60, 120}}) {
        EXPECT_EQ(media::keyFrameInterval(c.fps), c.interval) << c.fps;
    }
}

TEST(VideoRules, SizePlans) {
    VideoInfo facts;
    facts.displaySize = {1920, 1080};
    facts.hasAudio = true;
    // 10,000,000 bytes × 7.68 / 30 s is 2,560,000 b/s in all; the sound takes 96,000 and the
    // picture gets the rest.
    SizePlan p = plan(10'000'000, facts, 30, SoundTrack::Keep);
    EXPECT_EQ(p.audioBitrate, 96'000);
    EXPECT_EQ(p.videoBitrate, 2'464'000);
    EXPECT_EQ(p.longEdge, 1280);
    EXPECT_FALSE(p.tooSmall);
    EXPECT_TRUE(plan(10'000'000, facts, 1200, SoundTrack::Keep).tooSmall);
    // Without sound the picture gets the whole 76,800,000 / 1200 = 64,000 b/s, still under the
    // 120,000 that counts as enough.
    p = plan(10'000'000, facts, 1200, SoundTrack::Drop);
    EXPECT_EQ(p.videoBitrate, 64'000);
    EXPECT_TRUE(p.tooSmall);
    // At 600 s the total is exactly 128,000 b/s and the sound keeps its 96,000; half a second more
    // drops it to 64,000.
    EXPECT_EQ(plan(10'000'000, facts, 600, SoundTrack::Keep).audioBitrate, 96'000);
    EXPECT_EQ(plan(10'000'000, facts, 600.5, SoundTrack::Keep).audioBitrate, 64'000);
    // Long-edge classes on both sides of each boundary: 1 s, no sound, rate = bytes × 7.68.
    struct Case {
        int64_t bytes;
        int edge;
    };
    facts.hasAudio = false;
    // The edge changes at 400,000, 900,000 and 3,500,000 b/s: 52,083 bytes give 399,997 and stay
    // at 480, one byte more gives 400,005 and moves to 640.
    for (const Case& c :
         {Case{52'083, 480}, Case{52'084, 640}, Case{117'187, 640}, Case{117'188, 854},
          Case{234'376, 1280}, Case{455'729, 1280}, Case{455'730, 1920}}) {
        EXPECT_EQ(plan(c.bytes, facts, 1, SoundTrack::Drop).longEdge, c.edge) << c.bytes;
    }
    EXPECT_TRUE(plan(15'624, facts, 1, SoundTrack::Drop).tooSmall);  // 119,992 b/s
    EXPECT_FALSE(plan(15'625, facts, 1, SoundTrack::Drop).tooSmall); // 120,000 b/s
    // A small source caps the long edge however generous the rate. This size also stays in force
    // for the checks below, which is why the saturated plan expects 640.
    facts.displaySize = {640, 360};
    EXPECT_EQ(plan(100'000'000, facts, 10, SoundTrack::Drop).longEdge, 640);
    // Below 0.1 s counts as 0.1 s: 1,000 bytes give 76,800 b/s, too small; the floor is
    // 50,000.
    for (const double shortest : {0.0, 0.05, 0.1}) {
        p = plan(1'000, facts, shortest, SoundTrack::Drop);
        EXPECT_EQ(p.videoBitrate, 76'800) << shortest;
        EXPECT_TRUE(p.tooSmall);
    }
    EXPECT_EQ(plan(100, facts, 1, SoundTrack::Drop).videoBitrate, 50'000);
    // An absurd target saturates instead of overflowing.
    p = plan(INT64_MAX, facts, 1, SoundTrack::Keep);
    EXPECT_EQ(p.videoBitrate, INT32_MAX);
    EXPECT_EQ(p.longEdge, 640);
    EXPECT_FALSE(p.tooSmall);
    // A length that is not a number, endless or negative is refused, never planned as 0.1 s.
    const double endless = std::numeric_limits<double>::infinity();
    for (const double bad : {std::nan(""), endless, -endless, -1.0}) {
        EXPECT_THROW(plan(10'000'000, facts, bad, SoundTrack::Keep), KestrovaError) << bad;
    }
}

// Ranges are held to the video as the audio converter holds its selections: they may run
// past either end, but must keep more than 0.05 s of it.
TEST(VideoRules, RangesAreHeldToTheVideo) {
    struct Case {
        double start, end, duration;
        // Empty means withinVideo must throw.
        std::optional<std::pair<double, double>> kept; // start, duration
    };
    const std::vector<Case> cases{{0.5, 1.5, 2, {{0.5, 1.0}}},
                                  {1, 5, 2, {{1, 1}}},
                                  {-1, 1, 2, {{0, 1}}},
                                  {0, 5, 0, {{0, 5}}}, // length unknown: the start only
                                  {3, 5, 2, std::nullopt},
                                  {2, 3, 2, std::nullopt},
                                  {1.5, 1.0, 2, std::nullopt},
                                  {1.96, 2.5, 2, std::nullopt},
                                  {-3, -1, 2, std::nullopt},
                                  {std::nan(""), 1, 2, std::nullopt},
                                  {0, std::numeric_limits<double>::infinity(), 0, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " of " << c.duration);
        // TimeRange holds a start and a length, so the reversed row 1.5 to 1.0 arrives with a
        // length of −0.5.
        const TimeRange range{c.start, c.end - c.start};
        if (c.kept) {
            const TimeRange kept = withinVideo(range, c.duration);
            EXPECT_DOUBLE_EQ(kept.start, c.kept->first);
            EXPECT_DOUBLE_EQ(kept.duration, c.kept->second);
            continue;
        }
        try {
            withinVideo(range, c.duration);
            ADD_FAILURE() << "kept";
        } catch (const KestrovaError& error) {
            // The message names the video's length to one decimal; an unknown length, passed as 0,
            // reads as 0.0 s.
            EXPECT_EQ(error.message(),
                      c.duration == 2
                          ? "The end must be after the start (the video is 2.0 s long)."
                          : "The end must be after the start (the video is 0.0 s long).");
        }
    }
}

TEST(VideoRules, CompressRetryRates) {
    // The first retry takes 0.6 and the second 0.4 of a base: the smaller of the planned rate and
    // 0.85 × the measured one. Measured 2,000,000 gives 1,700,000, hence 1,020,000 and 680,000.
    // The result never falls below 100,000, and with nothing measured the planned rate alone is
    // the base.
    EXPECT_EQ(retryVideoBitrate(1, 4'000'000, 10'000'000.0), 2'400'000);
    EXPECT_EQ(retryVideoBitrate(2, 4'000'000, 10'000'000.0), 1'600'000);
    EXPECT_EQ(retryVideoBitrate(1, 4'000'000, 2'000'000.0), 1'020'000);
    EXPECT_EQ(retryVideoBitrate(2, 4'000'000, 2'000'000.0), 680'000);
    EXPECT_EQ(retryVideoBitrate(1, 4'000'000, 150'000.0), 100'000);
    EXPECT_EQ(retryVideoBitrate(2, 4'000'000, 150'000.0), 100'000);
    EXPECT_EQ(retryVideoBitrate(1, 1'000'000, std::nullopt), 600'000);
    EXPECT_EQ(retryVideoBitrate(2, 1'000'000, std::nullopt), 400'000);
}

// The follow-up of a composition's export: re-encoded only when far above its source's
// rate and large, at the source's rate × allow less the sound.
TEST(VideoRules, KeepRateNearDecision) {
    struct Case {
        double source, result;
        int64_t bytes;
        double allow;
        bool acts;
    };
    // The threshold is the source rate × (allow + 0.2) and must be exceeded, as must 2,000,000
    // bytes. A source rate of 0 never triggers a re-encode.
    for (const Case& c : {Case{2'000'000, 2'600'000, 5'000'000, 1.1, false}, // not above 1.3 ×
                          Case{2'000'000, 2'700'000, 5'000'000, 1.1, true},
                          Case{2'000'000, 2'700'000, 2'000'000, 1.1, false}, // small file
                          Case{2'000'000, 2'700'000, 2'000'001, 1.1, true},
                          Case{0, 2'700'000, 5'000'000, 1.1, false},
                          Case{2'000'000, 3'000'000, 5'000'000, 1.25, true},
                          Case{2'000'000, 2'900'000, 5'000'000, 1.25, false}}) { // not above 1.45 ×
        SCOPED_TRACE(testing::Message() << c.result << " " << c.bytes << " " << c.allow);
        EXPECT_EQ(isFarAboveRate(c.source, c.result, c.bytes, c.allow), c.acts);
    }
    EXPECT_EQ(rateNear(2'000'000, 1.1), 2'040'000);
    EXPECT_EQ(rateNear(600'000, 1.1), 500'000); // 660,000 − 160,000 is not above the floor
    EXPECT_EQ(rateNear(4'000'000, 1.25), 4'840'000);
    // The product is clamped to the int range before the sound's 160,000 comes off, so a huge rate
    // cannot overflow.
    EXPECT_EQ(rateNear(1e300, 1.1), INT32_MAX - 160'000);
}

TEST(VideoRules, GifCountsDelaysAndRanges) {
    EXPECT_EQ(gifFrameCount(4, 15, 1), 60);
    EXPECT_EQ(gifFrameCount(4, 15, 2), 30);
    EXPECT_EQ(gifFrameCount(0.05, 10, 1), 1);
    // Long clips stop at 900 frames, though 120 s at 15 fps would be 1,800; the count is also at
    // least 1, even for a rate that is not a number.
    EXPECT_EQ(gifFrameCount(120, 15, 1), 900);
    EXPECT_EQ(gifFrameCount(1, std::nan(""), 1), 1);
    std::vector<int> delays;
    for (int i = 0; i < 5; ++i) {
        delays.push_back(gifDelay(i, 15));
    }
    // Delays are whole hundredths of a second, each the difference between rounded running totals.
    // At 15 fps these are 7, 13, 20, 27, 33, so the rounding error never builds up.
    EXPECT_EQ(delays, (std::vector<int>{7, 6, 7, 7, 6}));
    EXPECT_EQ(gifDelay(3, 10), 10);
    EXPECT_EQ((std::vector<int>{gifDelay(0, 30), gifDelay(1, 30), gifDelay(2, 30)}),
              (std::vector<int>{3, 4, 3}));
    // Unlike the braced form, seconds() takes a start and an end: 2.5 to 7.5 has a length of 5.
    const TimeRange r = TimeRange::seconds(2.5, 7.5);
    EXPECT_DOUBLE_EQ(r.start * 600, 1500);
    EXPECT_DOUBLE_EQ(r.duration * 600, 3000);
}

} // namespace
} // namespace kestrova::VideoEngine
