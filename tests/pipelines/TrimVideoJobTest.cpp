#include "pipelines/TrimVideoJob.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::TrimMode;
using pipelines::TrimVideoRequest;

TEST(TrimVideoJob, FastSnapsToKeyframesAndExactCutsOnTheFrame) {
    const fs::path clip = test::media::clip(); // a key frame every 0.5 s
    const std::string bytes = test::readFile(clip);
    test::ToolRun run;
    const fs::path fast = pipelines::trimVideo(
        TrimVideoRequest{.file = clip, .start = 0.5, .end = 1.5, .mode = TrimMode::fast},
        *run.reporter);
    EXPECT_EQ(fast, run.out / "clip trimmed.mp4");
    EXPECT_NEAR(media::probe(fast).duration, 1.0, 0.1);

    // Without facts the job reads them itself.
    const fs::path exact = pipelines::trimVideo(
        TrimVideoRequest{.file = clip, .start = 0.3, .end = 1.2, .mode = TrimMode::exact},
        *run.reporter);
    EXPECT_EQ(exact, run.out / "clip trimmed 2.mp4");
    const media::MediaFacts read = media::probe(exact);
    EXPECT_NEAR(read.duration, 0.9, 0.07);
    EXPECT_EQ(read.video->codec, "h264");
    EXPECT_TRUE(read.audio);
    // A copy would start at the key frame at 0 s: 36 frames instead of 27.
    EXPECT_EQ(read.video->frameCount, 27);
    EXPECT_EQ(test::readFile(clip), bytes);
}

} // namespace
} // namespace kestrova
