/*
 * Tests when a video stream is copied into an MP4 and when it is encoded again, by probing the
 * codec of each result. The fixtures differ in codec tag and container, and the names show how a
 * source that is already MP4 is told apart. The last test covers files that can't be read, both
 * the wording of the message and the failure itself.
 */
#include "pipelines/ConvertToMP4Job.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::ConvertToMP4Request;

TEST(ConvertToMP4Job, CopiesH264AndHvc1AndReEncodesTheRestOrEverything) {
    const fs::path clip = test::media::clip();
    const fs::path hev1 = test::media::hevcClip("hev1");
    const fs::path hvc1 = test::media::hevcClip("hvc1");
    const fs::path mkv = test::media::mkvClip();
    test::ToolRun run;
    const auto copied = pipelines::convertToMP4(
        ConvertToMP4Request{.files = {clip, hev1, hvc1, mkv}}, *run.reporter);
    ASSERT_EQ(copied.size(), 4u);
    // An MP4 source gets the extra word; the MKV source, also called clip, becomes plain clip.mp4,
    // so the two results don't collide.
    EXPECT_EQ(copied[0], run.out / "clip converted.mp4");
    const media::MediaFacts copy = media::probe(copied[0]);
    EXPECT_EQ(copy.video->codec, "h264");
    EXPECT_TRUE(copy.audio);
    EXPECT_EQ(copied[1].filename(), "hevc-hev1 converted.mp4");
    EXPECT_EQ(media::probe(copied[1]).video->codec, "h264") << "'hev1' is re-encoded";
    EXPECT_EQ(media::probe(copied[2]).video->codec, "hevc") << "'hvc1' is copied";
    EXPECT_EQ(copied[3], run.out / "clip.mp4") << "no word for a source of another kind";

    // The same hvc1 file was copied in the first call, so the H.264 result here comes from the
    // alwaysH264 option alone.
    const auto forced = pipelines::convertToMP4(
        ConvertToMP4Request{.files = {hvc1}, .video = MP4Video::alwaysH264}, *run.reporter);
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(media::probe(forced[0]).video->codec, "h264");
}

TEST(ConvertToMP4Job, WhatKestrovaCannotReadGoesToFFmpegOrIsRefused) {
    EXPECT_EQ(pipelines::unreadableText({"/in/movie.mkv"}),
              "Kestrova can't read movie.mkv. Install ffmpeg (sudo apt install ffmpeg) to "
              "convert it.");
    EXPECT_EQ(pipelines::unreadableText({"/in/a.mkv", "/in/b.webm"}),
              "Kestrova can't read a.mkv, b.webm. Install ffmpeg (sudo apt install ffmpeg) to "
              "convert them.");

    test::ToolRun run;
    // The junk file is put in the results folder, so the count at the end includes it: 1 means
    // that no partial result stayed.
    const fs::path junk = run.out / "junk.mkv";
    test::writeFile(junk, "not a video");
    try {
        pipelines::convertToMP4(ConvertToMP4Request{.files = {junk}}, *run.reporter);
        ADD_FAILURE() << "a file nobody reads was converted";
    } catch (const KestrovaError& error) {
        // The expected message depends on the machine: with ffmpeg installed the file reaches it
        // and fails there, without it the advice to install it is given.
        EXPECT_EQ(error.message(), FFmpegProgram::isAvailable()
                                       ? "ffmpeg couldn't read the file."
                                       : pipelines::unreadableText({junk}));
    }
    EXPECT_EQ(run.files(), 1u) << "only the input stays";
}

} // namespace
} // namespace kestrova
