/*
 * Runs the two tools that build a video from a script or from a sound recording. Each test first
 * makes one real video and probes its streams and size, then sends bad arguments to the same
 * folder. The final count of one file shows that the refused calls wrote nothing, so the
 * successful call has to come first and the folder has to be shared.
 */
#include "ToolCalls.h"

#include "agent/tools/ToolHelpers.h"
#include "media/MediaProbe.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::call;
using test::refusal;

TEST(VideoMakerTools, TextToVideoMakesTheVideoOrRefusesFirst) {
    kestrova::test::ScratchDir folder;
    // "WIDE" and "Midnight" show that choices are accepted in any case. The wide shape gives the
    // width of 1920 checked below.
    const auto done = call("text_to_video",
                           {{"script", "A tiny script. Read aloud."},
                            {"title", "Tiny"},
                            {"hook_title", "Look"},
                            {"aspect", "WIDE"},
                            {"theme", "Midnight"},
                            {"speed", 1.5}},
                           folder.path());
    // The title becomes the file name. This has to stop the test on failure, because the next line
    // reads the first file.
    ASSERT_EQ(done.files, std::vector<fs::path>{folder / "Tiny.mp4"}) << done.result.text;
    const auto facts = media::probe(done.files[0]);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_EQ(facts.video->width, 1920);
    EXPECT_EQ(done.statuses.front(), "Recording the voice-over…");

    // The path lies in the scratch folder and is never created, so the file is certain to be
    // missing.
    const std::string missing = (folder / "absent.jpg").string();
    // A script of blanks and line breaks counts as no script and gets the same message as an empty
    // call. The shape is chosen by word, so "16:9" is refused, and a speed of 2.5 lies above the
    // upper limit of 2.0.
    for (const auto& [arguments, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "Pass “script” or “script_file”."},
             {{{"script", "Hi."}, {"images", {missing}}}, "No file at " + missing + "."},
             {{{"script", "Hi."}, {"aspect", "16:9"}},
              "“aspect” must be one of: vertical, square, wide."},
             {{{"script", "Hi."}, {"speed", 2.5}}, "“speed” must be between 0.5 and 2.0."},
             {{{"script", " \n "}}, "Pass “script” or “script_file”."},
         }) {
        EXPECT_EQ(refusal("text_to_video", arguments, folder.path()), message) << arguments;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(VideoMakerTools, AudioToVideoMakesTheVideoOrRefusesFirst) {
    kestrova::test::ScratchDir folder;
    const fs::path recording = test::goForward();
    const test::Untouched untouched(recording);
    // Without captions the language is not read, whatever it says.
    const auto done = call("audio_to_video",
                           {{"file", recording.string()},
                            {"captions", false},
                            {"language", "klingon"},
                            {"title", "Go"},
                            {"waveform", "Circle"},
                            {"theme", "OCEAN"}},
                           folder.path());
    // Here the file is named after the recording, not after the title "Go", unlike in
    // text_to_video.
    ASSERT_EQ(done.files, std::vector<fs::path>{folder / "goforward video.mp4"})
        << done.result.text;
    const auto facts = media::probe(done.files[0]);
    ASSERT_TRUE(facts.video && facts.audio);
    // No shape was passed, so the square 1080 by 1080 is the default.
    EXPECT_EQ(facts.video->width, 1080);
    EXPECT_EQ(facts.video->height, 1080);
    EXPECT_EQ(done.statuses.front(), "Reading audio…");

    const std::string missing = (folder / "absent.jpg").string();
    for (const auto& [arguments, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "“file” is required."},
             {{{"file", recording.string()}, {"cover_image", missing}},
              "No file at " + missing + "."},
             {{{"file", recording.string()}, {"waveform", "dots"}},
              "“waveform” must be one of: bars, line, circle."},
         }) {
        EXPECT_EQ(refusal("audio_to_video", arguments, folder.path()), message) << arguments;
    }
    // The same language passed above with captions off. Here captions is left out and the language
    // is refused, so captions are on by default. The message ends with a list that depends on the
    // installation, so only its beginning is compared.
    EXPECT_EQ(refusal("audio_to_video", {{"file", recording.string()}, {"language", "klingon"}},
                      folder.path())
                  .rfind("Unknown language “klingon”. Use one of: ", 0),
              0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

} // namespace
} // namespace kestrova::agent
