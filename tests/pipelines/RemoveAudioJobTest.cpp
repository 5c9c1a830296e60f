/*
 * Removes the sound from two fixture videos in one batch, then probes the results to show that the
 * audio stream is gone and the frame count still matches the source.
 */
#include "pipelines/RemoveAudioJob.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(RemoveAudioJob, EveryVideoLosesItsSoundAndKeepsItsPicture) {
    const fs::path clip = test::media::clip();
    const fs::path ntsc = test::media::ntscClip();
    test::ToolRun run;
    const auto muted = pipelines::removeAudio({.files = {clip, ntsc}}, *run.reporter);
    ASSERT_EQ(muted.size(), 2u);
    EXPECT_EQ(muted[0], run.out / "clip muted.mp4");
    EXPECT_EQ(muted[1], run.out / "ntsc muted.mp4");
    // Results come back in request order, so index 0 is compared with the first source and index 1
    // with the second.
    for (size_t i = 0; i < muted.size(); ++i) {
        const media::MediaFacts read = media::probe(muted[i]);
        ASSERT_TRUE(read.video) << muted[i];
        EXPECT_FALSE(read.audio) << muted[i];
        EXPECT_EQ(read.video->frameCount, media::probe(i == 0 ? clip : ntsc).video->frameCount)
            << muted[i];
    }
}

} // namespace
} // namespace kestrova
