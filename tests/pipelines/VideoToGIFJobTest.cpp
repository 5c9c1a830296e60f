/*
 * Checks how a GIF request becomes encoder options, then runs the whole job on a short clip. The
 * first test needs no media and covers the two switches that turn into enumerators; the second
 * reads the finished file back and tries a part just over the limit.
 */
#include "pipelines/VideoToGIFJob.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::VideoToGIFRequest;

TEST(VideoToGIFJob, OptionsReachTheEncoder) {
    const VideoEngine::GifOptions initial = VideoToGIFRequest{}.gifOptions();
    EXPECT_EQ(initial.fps, 15);
    EXPECT_EQ(initial.width, 480);
    EXPECT_EQ(initial.speed, 1);
    EXPECT_EQ(initial.loop, VideoEngine::GifLoop::Forever);
    EXPECT_EQ(initial.colours, VideoEngine::GifColours::Full);
    // Each value differs from its default, so an option that is not passed on shows up as the old
    // one.
    const VideoToGIFRequest changed{.file = {},
                                    .start = 0,
                                    .end = 1,
                                    .fps = 10,
                                    .width = 240,
                                    .speed = 2,
                                    .loop = false,
                                    .smaller = true};
    const VideoEngine::GifOptions options = changed.gifOptions();
    EXPECT_EQ(options.fps, 10);
    EXPECT_EQ(options.width, 240);
    EXPECT_EQ(options.speed, 2);
    EXPECT_EQ(options.loop, VideoEngine::GifLoop::Once);
    EXPECT_EQ(options.colours, VideoEngine::GifColours::Fewer);
}

TEST(VideoToGIFJob, MakesTheGIFOfThePartAndRefusesMoreThanAMinute) {
    const fs::path clip = test::media::clip();
    test::ToolRun run;
    // Speed keeps its default of 1, so one second of video has to give one second of GIF.
    VideoToGIFRequest request{.file = clip, .start = 0.5, .end = 1.5};
    request.fps = 10;
    request.width = 240;
    const fs::path gif = pipelines::videoToGIF(request, *run.reporter);
    EXPECT_EQ(gif, run.out / "clip.gif");
    const media::MediaFacts read = media::probe(gif);
    ASSERT_TRUE(read.video);
    EXPECT_EQ(read.video->codec, "gif");
    EXPECT_EQ(read.video->displayWidth, 240);
    // At 10 frames a second one frame lasts 0.1 s; the tolerance allows just over one.
    EXPECT_NEAR(read.duration, 1.0, 0.11);

    // A separate run gives the refused request its own folder, where the count must be zero.
    test::ToolRun refused;
    request.start = 10;
    // This makes a part of 60.01 s, though at speed 4 it would play for about 15 s.
    request.end = 70.01; // the limit is on the source's seconds, whatever the speed
    request.speed = 4;
    try {
        pipelines::videoToGIF(request, *refused.reporter);
        ADD_FAILURE() << "a part over 60 s was taken";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "GIFs are limited to 60 s; pick a shorter part.");
    }
    EXPECT_EQ(refused.files(), 0u);
}

} // namespace
} // namespace kestrova
