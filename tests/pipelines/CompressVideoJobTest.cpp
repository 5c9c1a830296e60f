/*
 * Tests video compression first as arithmetic and then on real clips. A made-up VideoInfo goes
 * through CompressVideoRequest::settings, which derives bit rates, long edge and codec choice
 * without opening a file. The last test hands requests to compressVideo and checks names, picture
 * width, sound and what remains after a failure.
 */
#include "pipelines/CompressVideoJob.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::CompressVideoRequest;

// The source is fixed at 10 s of H.264 with sound, so a case varies only in size, frame rate and
// bit rate.
VideoEngine::VideoInfo video(double width, double height, float fps, double bitrate) {
    VideoEngine::VideoInfo info;
    info.displaySize = {width, height};
    info.fps = fps;
    info.bitrate = bitrate;
    info.duration = 10;
    info.hasAudio = true;
    info.codec = media::fourcc("avc1");
    return info;
}

TEST(CompressVideoJob, SettingsFollowTheSourceAndTheOptions) {
    const struct {
        const char* what;
        VideoEngine::VideoInfo info;
        VideoResolution resolution;
        int expected;
    } cases[] = {
        {"the worked example", video(1920, 1080, 30, 10'000'000), VideoResolution::p1080,
         4'354'560},
        {"above 60 fps counts as 60", video(1920, 1080, 120, 1e9), VideoResolution::p1080,
         8'709'120},
        {"no frame rate gets the floor", video(1920, 1080, 0, 1e7), VideoResolution::p1080,
         250'000},
        {"no bit rate gets the floor", video(1920, 1080, 30, 0), VideoResolution::p1080, 250'000},
        {"1080p does not enlarge 720p", video(1280, 720, 30, 1e9), VideoResolution::p1080,
         1'935'360},
        {"original keeps the full size", video(3840, 2160, 30, 1e9), VideoResolution::original,
         17'418'240},
        {"480p shrinks", video(1920, 1080, 30, 1e9), VideoResolution::p480, 861'504},
    };
    // The expected rates equal width × height × fps × 0.07: 1920 × 1080 × 30 × 0.07 = 4'354'560,
    // and 120 fps counted as 60 doubles it. The 480p figure fits 854 × 480.375 pixels, the height
    // left unrounded. A source bit rate of 0 ends at 250'000 although the pixels alone would ask
    // for more; the 1e9 cases keep the source's rate from being the limit.
    for (const auto& c : cases) {
        CompressVideoRequest request;
        request.resolution = c.resolution;
        const auto settings = request.settings(c.info);
        EXPECT_EQ(settings.videoBitrate, c.expected) << c.what;
        EXPECT_EQ(settings.longEdge, longEdge(c.resolution)) << c.what;
        EXPECT_FALSE(settings.hevc) << c.what;
        EXPECT_TRUE(settings.includeAudio) << c.what;
        EXPECT_EQ(settings.audioBitrate, 128'000) << c.what;
    }
    CompressVideoRequest request{.files = {},
                                 .quality = VideoQuality::small,
                                 .resolution = VideoResolution::p1080,
                                 .hevc = true,
                                 .keepAudio = false};
    const auto settings = request.settings(video(1920, 1080, 30, 10'000'000));
    // Small quality with HEVC comes to 0.02925 bits per pixel and frame here: 62'208'000 × 0.02925
    // = 1'819'584. The audio rate drops to 96'000 even though the sound is left out.
    EXPECT_EQ(settings.videoBitrate, 1'819'584);
    EXPECT_TRUE(settings.hevc);
    EXPECT_FALSE(settings.includeAudio);
    EXPECT_EQ(settings.audioBitrate, 96'000);
}

TEST(CompressVideoJob, CompressesEveryFileAndStopsAtTheFirstFailure) {
    const fs::path clip = test::media::clip();
    const fs::path silent = test::media::silentClip();
    test::ToolRun run;
    CompressVideoRequest request{.files = {clip, silent}};
    request.resolution = VideoResolution::original;
    request.keepAudio = false;
    const auto outputs = pipelines::compressVideo(request, *run.reporter);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], run.out / "clip compressed.mp4");
    EXPECT_EQ(outputs[1], run.out / "silent compressed.mp4");
    const media::MediaFacts read = media::probe(outputs[0]);
    ASSERT_TRUE(read.video);
    EXPECT_EQ(read.video->displayWidth, 320);
    EXPECT_FALSE(read.audio) << "sound was not kept";

    // A separate run keeps the two results above out of the file count. The missing file stands in
    // the middle, so a count of 1 shows both that earlier work is kept and that the clip after it
    // is not tried.
    test::ToolRun failing;
    request.files = {silent, failing.out / "missing.mp4", clip};
    EXPECT_THROW(pipelines::compressVideo(request, *failing.reporter), KestrovaError);
    EXPECT_EQ(failing.files(), 1u) << "the first file's result stays, nothing after it";
}

} // namespace
} // namespace kestrova
