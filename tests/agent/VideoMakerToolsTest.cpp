#include "ToolCalls.h"

#include "agent/tools/ToolHelpers.h"
#include "media/MediaProbe.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::call;
using test::refusal;

json described(const std::string& description) {
    return {{"type", "string"}, {"description", description}};
}

TEST(VideoMakerTools, TextToVideoSchemaHasItsTexts) {
    const AgentTool* tool = AgentTools::byName("text_to_video");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->title, "Text to video");
    EXPECT_EQ(tool->description,
              "Turn the person's own script into a narrated video with synced captions on an "
              "animated background or their photos. For a Reel from just a topic, use make_reel.");
    EXPECT_EQ(tool->definition()["inputSchema"]["required"], json::array());
    const json expected{
        {"script", described("The person's script, unchanged.")},
        {"script_file", described("Or their text file with the script.")},
        {"title", described("Title for the file and the opening.")},
        {"hook_title", described("A title shown at the start.")},
        {"voice", described("Voice identifier or name from list_voices.")},
        {"voice_language", described("Or just a language for the voice.")},
        {"speed",
         {{"type", "number"}, {"description", "Default 1."}, {"minimum", 0.5}, {"maximum", 2}}},
        {"aspect",
         {{"type", "string"},
          {"description", "Default vertical (9:16)."},
          {"enum", {"vertical", "square", "wide"}}}},
        {"theme",
         {{"type", "string"},
          {"description", "Background colours. Default midnight."},
          {"enum", {"sunset", "ocean", "midnight", "forest", "candy", "mono"}}}},
        {"images",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description", "Photos to show behind the captions, in order."}}},
        {"style", lookProps().at("style")},
        {"highlight_color", lookProps().at("highlight_color")}};
    EXPECT_EQ(tool->properties, expected);
}

TEST(VideoMakerTools, TextToVideoMakesTheVideoOrRefusesFirst) {
    kestrova::test::ScratchDir folder;
    const auto done = call("text_to_video",
                           {{"script", "A tiny script. Read aloud."},
                            {"title", "Tiny"},
                            {"hook_title", "Look"},
                            {"aspect", "WIDE"},
                            {"theme", "Midnight"},
                            {"speed", 1.5}},
                           folder.path());
    ASSERT_EQ(done.files, std::vector<fs::path>{folder / "Tiny.mp4"}) << done.result.text;
    const auto facts = media::probe(done.files[0]);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_EQ(facts.video->width, 1920);
    EXPECT_EQ(done.statuses.front(), "Recording the voice-over…");

    const std::string missing = (folder / "absent.jpg").string();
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

TEST(VideoMakerTools, AudioToVideoSchemaHasItsTexts) {
    const AgentTool* tool = AgentTools::byName("audio_to_video");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->title, "Audio to video");
    EXPECT_EQ(tool->description,
              "Turn a podcast, voice note or song into a video with an animated waveform, a "
              "title, a cover image and captions, for Instagram, YouTube or WhatsApp.");
    EXPECT_EQ(tool->required, std::vector<std::string>{"file"});
    const json expected{
        {"file", S::file()},
        {"title", described("Shown in the video.")},
        {"cover_image", described("Optional cover photo.")},
        {"aspect",
         {{"type", "string"},
          {"description", "Default square."},
          {"enum", {"vertical", "square", "wide"}}}},
        {"theme",
         {{"type", "string"},
          {"description", "Default sunset."},
          {"enum", {"sunset", "ocean", "midnight", "forest", "candy", "mono"}}}},
        {"waveform",
         {{"type", "string"},
          {"description", "Default bars."},
          {"enum", {"bars", "line", "circle"}}}},
        {"captions",
         {{"type", "boolean"}, {"description", "Captions from the speech. Default true."}}},
        {"language", S::language()},
        {"style", lookProps().at("style")},
        {"highlight_color", lookProps().at("highlight_color")}};
    EXPECT_EQ(tool->properties, expected);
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
    ASSERT_EQ(done.files, std::vector<fs::path>{folder / "goforward video.mp4"})
        << done.result.text;
    const auto facts = media::probe(done.files[0]);
    ASSERT_TRUE(facts.video && facts.audio);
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
    EXPECT_EQ(refusal("audio_to_video", {{"file", recording.string()}, {"language", "klingon"}},
                      folder.path())
                  .rfind("Unknown language “klingon”. Use one of: ", 0),
              0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

} // namespace
} // namespace kestrova::agent
