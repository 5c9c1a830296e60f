/*
 * Renders small videos with renderVideo and probes the written file for frames, length and sound.
 * The fixture's reporter stores fractions and status texts in the order they arrive, and its stop
 * source can cancel a run through the token in the context. Output goes into the fixture's own
 * scratch folder, so a test can also tell what a cancelled run leaves there.
 */
#include "pipelines/GeneratedVideo.h"

#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace fs = std::filesystem;

namespace kestrova::pipelines {
namespace {

captions::RenderJob smallJob(double seconds) {
    return captions::RenderJob{
        .size = {96, 160}, .duration = seconds, .theme = captions::VideoTheme::all()[1]};
}

class GeneratedVideo : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    std::vector<double> fractions;
    std::vector<std::string> statuses;
    std::stop_source stop;
    // Takes its token from stop, which must be declared above it because members are built in that
    // order.
    std::shared_ptr<Reporter> reporter = Reporter::make(
        [this](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                fractions.push_back(*fraction);
            }
            if (text) {
                statuses.push_back(*text);
            }
        },
        RunContext{.stopToken = stop.get_token(), .folderOverride = {}});
};

TEST_F(GeneratedVideo, WritesEveryFrameAndReportsEveryFifteenth) {
    const fs::path out = scratch / "video.mp4";
    test::writeFile(out, "an older file");
    renderVideo(smallJob(10), std::nullopt, out, *reporter);
    const auto facts = media::probe(out);
    ASSERT_TRUE(facts.video);
    EXPECT_FALSE(facts.audio);
    EXPECT_EQ(facts.video->frameCount, 300);
    EXPECT_NEAR(facts.duration, 10, 0.05);
    // At 30 frames a second 10 s is 300 frames, reported at frames 0, 15 and so on up to 285: 20
    // reports. All the frames together are worth 0.95 of the bar, so the last report is 0.95 × 285
    // / 300 = 0.9025.
    ASSERT_EQ(fractions.size(), 20u);
    for (size_t k = 0; k < fractions.size(); ++k) {
        EXPECT_NEAR(fractions[k], 0.95 * double(15 * k) / 300, 1e-9);
    }
    EXPECT_NEAR(fractions.back(), 0.9025, 1e-9);
    EXPECT_TRUE(statuses.empty());

    // 0.01 s is 0.3 of a frame and still gives one. This run comes after the checks above because
    // it adds to fractions as well.
    renderVideo(smallJob(0.01), std::nullopt, out, *reporter);
    EXPECT_EQ(media::probe(out).video->frameCount, 1);
}

TEST_F(GeneratedVideo, PictureLengthWinsOverTheSound) {
    struct Case {
        std::string name;
        std::vector<std::string> encode;
        double seconds;
    };
    // A long WAV (copied into MP4 only after conversion) and a short AAC track.
    for (const Case& c :
         {Case{"long.wav", {"-c:a", "pcm_s16le"}, 3}, Case{"short.m4a", {"-c:a", "aac"}, 0.5}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=44100:duration=" +
                                          std::to_string(c.seconds)};
        args.insert(args.end(), c.encode.begin(), c.encode.end());
        const fs::path sound = test::fixture("framerender-" + c.name, args);
        const fs::path out = scratch / ("with " + c.name + ".mp4");
        renderVideo(smallJob(1.5), sound, out, *reporter);
        const auto facts = media::probe(out);
        ASSERT_TRUE(facts.audio);
        EXPECT_NEAR(facts.duration, 1.5, 0.05);
        // Sound is cut at the picture's end, 3 s to 1.5 s, but not stretched to reach it: 0.5 s
        // stays 0.5 s.
        EXPECT_NEAR(facts.audio->duration, std::min(1.5, c.seconds), 0.05);
        EXPECT_EQ(statuses.back(), "Adding sound…");
    }
}

TEST_F(GeneratedVideo, CancelledRenderLeavesTheOlderFile) {
    const fs::path out = scratch / "video.mp4";
    test::writeFile(out, "an older file");
    auto cancelling = Reporter::make(
        [this](std::optional<double> fraction, auto) {
            // Reports are 0.0475 apart, so the first one above 0.1 is 0.1425 at frame 45, well
            // before the last frame.
            if (fraction && *fraction > 0.1) {
                stop.request_stop();
            }
        },
        RunContext{.stopToken = stop.get_token(), .folderOverride = {}});
    EXPECT_THROW(renderVideo(smallJob(10), std::nullopt, out, *cancelling), Cancelled);
    EXPECT_EQ(test::readFile(out), "an older file");
    // One entry means the older file alone: no partial video stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kestrova::pipelines
