/*
 * Runs the video editing tools on a two-second clip and probes the files they save. A fixture
 * gives each test its own output folder and the clip's path, and most tests check the file name,
 * the answer's wording and then the length, codec or streams. Refusals are compared word for word.
 * The last test starts the tools with a stop already requested and expects an exception and an
 * empty folder.
 */
#include "ToolCalls.h"

#include "MediaFixtures.h"
#include "media/MediaProbe.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using kestrova::media::probe;
using nlohmann::json;

class VideoTools : public ::testing::Test {
protected:
    const kestrova::test::ScratchDir dir;
    const fs::path clip = kestrova::test::media::clip();
    // Members are initialised in the order they are declared, so this has to stay below the clip
    // it is made from.
    const std::string path = clip.string();

    // Adds the clip to the arguments, so a test names only the option that is wrong. It hides the
    // helper of the same name, which is why that one is called with its namespace.
    std::string refusal(const std::string& tool, json arguments) {
        arguments["file"] = path;
        return test::refusal(tool, arguments, dir.path());
    }
};

TEST_F(VideoTools, TrimKeepsOnePartFrameExact) {
    const test::Untouched untouched(clip);
    // A copy from 0.4 s would start at the key frame at 0 s and hold 42 frames.
    const auto exact = test::call(
        "trim_video", {{"file", path}, {"start", 0.4}, {"end", "0:01.4"}, {"exact", true}},
        dir.path());
    ASSERT_EQ(exact.files, std::vector<fs::path>{dir / "clip trimmed.mp4"});
    EXPECT_EQ(exact.result.text.rfind("Saved 1 file:\n• ", 0), 0u);
    const auto facts = probe(exact.files[0]);
    // From 0.4 s to "0:01.4" is 1.0 s. The 42 frames mentioned above cover 1.4 s, which is 30
    // frames a second, so exactly 30 frames must remain.
    EXPECT_NEAR(facts.duration, 1.0, 0.05);
    EXPECT_EQ(facts.video->frameCount, 30);
    EXPECT_TRUE(facts.audio);
}

TEST_F(VideoTools, TrimAndGifRefuseBadStarts) {
    // Without an end the part runs to the end of the clip. From 1.95 s that leaves 0.05 s, which
    // is refused as too short with the same message as a reversed range.
    EXPECT_EQ(refusal("trim_video", {{"start", 1.95}}),
              "The end must be after the start (the video is 2.0 s long).");
    for (const char* tool : {"trim_video", "video_to_gif", "compress_video_to_size"}) {
        EXPECT_EQ(refusal(tool, {{"start", -1}, {"end", 1}}), "“start” can't be before 0.") << tool;
    }
    EXPECT_EQ(refusal("compress_video_to_size", {{"start", 1.5}, {"end", 1}}),
              "The end must be after the start (the video is 2.0 s long).");
    EXPECT_EQ(refusal("compress_video_to_size", {{"target_mb", 0.4}}),
              "“target_mb” must be between 0.5 and 100000.0.");
    EXPECT_EQ(refusal("video_to_gif", {{"fps", 4}}), "“fps” must be between 5 and 30.");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(VideoTools, CutKeepsPartsInTheGivenOrderOrRemovesMergedRanges) {
    const test::Untouched untouched(clip);
    // Kept parts play in the order given, the later part first.
    const auto keep =
        test::call("cut_video", {{"file", path}, {"keep", {{1, 2}, {0, 0.5}}}}, dir.path());
    ASSERT_EQ(keep.files, std::vector<fs::path>{dir / "clip edited.mp4"});
    // The parts last 1 s and 0.5 s, which gives the 1.5 s in the answer.
    EXPECT_EQ(keep.result.text.rfind("Kept 2 parts: 0:01.5 of 0:02.0.\nSaved 1 file:", 0), 0u);
    EXPECT_NEAR(probe(keep.files[0]).duration, 1.5, 0.1);

    // Overlapping remove ranges are merged before they are taken out.
    const auto remove =
        test::call("cut_video", {{"file", path}, {"remove", {{0, 0.5}, {0.3, 1}}}}, dir.path());
    // 0 to 0.5 and 0.3 to 1 merge into 0 to 1, leaving one part of 1.0 s. Subtracting 0.5 s and
    // 0.7 s separately would count the overlap twice and leave 0.8 s.
    EXPECT_EQ(remove.result.text.rfind("Kept 1 part: 0:01.0 of 0:02.0.", 0), 0u);
    EXPECT_NEAR(probe(remove.files.at(0)).duration, 1.0, 0.1);

    // The range starts after the clip's end at 2.0 s, so nothing of it remains.
    EXPECT_EQ(refusal("cut_video", {{"keep", {{5, 6}}}}),
              "That leaves nothing to keep (the video is 2.0 s long).");
    EXPECT_EQ(refusal("cut_video", json::object()), "Pass keep or remove ranges.");
}

TEST_F(VideoTools, CompressionsSaySizes) {
    const test::Untouched untouched(clip);
    const auto smaller = test::call("compress_video", {{"files", {path}}}, dir.path());
    ASSERT_EQ(smaller.files, std::vector<fs::path>{dir / "clip compressed.mp4"});
    EXPECT_NE(smaller.result.text.find(" → "), std::string::npos);

    const auto sized = test::call("compress_video_to_size",
                                  {{"file", path}, {"target_mb", 1}, {"end", 1}}, dir.path());
    ASSERT_EQ(sized.files.size(), 1u);
    EXPECT_EQ(sized.result.text.rfind("Under 1.0 MB.\n", 0), 0u);
    // A megabyte is 1,000,000 bytes here, not 1,048,576, and the size is an upper limit without
    // tolerance.
    EXPECT_LE(fs::file_size(sized.files[0]), 1'000'000u);
    EXPECT_NEAR(probe(sized.files[0]).duration, 1.0, 0.15);
}

TEST_F(VideoTools, GifConvertAndMute) {
    const test::Untouched untouched(clip);
    // One second at 10 frames a second gives the 10 frames in the answer, and the height of 120
    // follows from the width.
    const auto gif = test::call(
        "video_to_gif", {{"file", path}, {"end", 1}, {"fps", 10}, {"width", 160}}, dir.path());
    ASSERT_EQ(gif.files, std::vector<fs::path>{dir / "clip.gif"});
    EXPECT_NE(gif.result.text.find(" — GIF 160×120, 10 frames, "), std::string::npos)
        << gif.result.text;

    // The source is HEVC, so finding h264 in the result proves that the video was encoded again
    // and not just copied.
    const fs::path hvc1 = kestrova::test::media::hevcClip("hvc1");
    const auto mp4 = test::call("convert_to_mp4",
                                {{"files", {hvc1.string()}}, {"force_h264", true}}, dir.path());
    ASSERT_EQ(mp4.files, std::vector<fs::path>{dir / "hevc-hvc1 converted.mp4"});
    EXPECT_EQ(probe(mp4.files[0]).video->codec, "h264");

    const auto muted = test::call("remove_audio", {{"file", path}}, dir.path());
    ASSERT_EQ(muted.files, std::vector<fs::path>{dir / "clip muted.mp4"});
    EXPECT_FALSE(probe(muted.files[0]).audio);
}

TEST_F(VideoTools, ACancelledCallStopsAndLeavesNothing) {
    std::stop_source stop;
    // The stop is requested before any tool starts, so the outcome does not depend on timing.
    stop.request_stop();
    RunContext cancelled;
    cancelled.stopToken = stop.get_token();
    for (const char* tool : {"trim_video", "compress_video", "convert_to_mp4", "preview"}) {
        EXPECT_THROW(test::call(tool, {{"file", path}, {"exact", true}}, dir.path(), cancelled),
                     Cancelled)
            << tool;
    }
    // Going through the entries names each leftover file in the failure, which a plain check for
    // emptiness would not.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }
}

} // namespace
} // namespace kestrova::agent
