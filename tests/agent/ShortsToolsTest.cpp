/*
 * Tests make_shorts from its published schema through its refusals to a real run on a short speech
 * video. The calls go through the helpers in ToolCalls.h, which run the tool in-process, send
 * results to a scratch folder and either parse the saved paths from the text or hand back the
 * refusal message. The refusal cases also prove that a rejected call leaves no file behind. The
 * last test makes two calls into one folder, so its second result depends on what the first one
 * left there.
 */
#include "ToolCalls.h"

#include "SpeechVideo.h"
#include "core/Settings.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ShortsTools, SchemaOffersTheMomentsTheCountsAndTheLook) {
    const AgentTool* tool = AgentTools::byName("make_shorts");
    // Fatal, because the checks below dereference the pointer.
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->title, "Make shorts");
    EXPECT_EQ(tool->description,
              "Shorts for Reels, YouTube Shorts and TikTok: Kestrova picks the best moments, "
              "reframes to 9:16 following the speaker, and adds animated captions, hook titles "
              "and a titles/hashtags file.");
    // Everything but the file has a default or may be left out, so a call with only a path is
    // valid.
    EXPECT_EQ(tool->required, std::vector<std::string>{"file"});
    const json& properties = tool->properties;
    // Times may be numbers or strings, so 12.5 and "1:00" both fit the schema. The hook is
    // optional, since only start and end are in the inner required list.
    EXPECT_EQ(properties["moments"],
              (json{{"type", "array"},
                    {"description",
                     "Only when the person gave exact times: [{\"start\": 12.5, \"end\": 41, "
                     "\"hook\": \"their title\"}]. Otherwise leave out and Kestrova picks."},
                    {"items",
                     {{"type", "object"},
                      {"properties",
                       {{"start", {{"type", {"number", "string"}}}},
                        {"end", {{"type", {"number", "string"}}}},
                        {"hook", {{"type", "string"}}}}},
                      {"required", {"start", "end"}}}}}));
    EXPECT_EQ(properties["count"], (json{{"type", "integer"},
                                         {"description", "How many, when the AI picks. Default 3."},
                                         {"minimum", 1},
                                         {"maximum", 10}}));
    EXPECT_EQ(properties["length"],
              (json{{"type", "integer"},
                    {"description", "Seconds each, when the AI picks. Default 30."},
                    {"minimum", 10},
                    {"maximum", 90}}));
    EXPECT_EQ(
        properties["follow_face"],
        (json{{"type", "boolean"}, {"description", "Keep the speaker in frame. Default true."}}));
    EXPECT_EQ(properties["ai_hooks"],
              (json{{"type", "boolean"},
                    {"description",
                     "When the AI picks: also write a hook title for each. Default true."}}));
    EXPECT_EQ(properties["metadata"],
              (json{{"type", "boolean"},
                    {"description", "Also save a file with a title, caption and hashtags per "
                                    "short. Default true."}}));
    // file, language, six own and the nine look properties.
    EXPECT_EQ(properties.size(), 17u);
    // The six own properties were compared in full above. These eleven are checked by name only,
    // and together with the total of 17 they leave no room for an extra property.
    for (const char* key : {"file", "language", "style", "position", "size", "font", "text_color",
                            "highlight_color", "emphasis", "zoom_key_words", "progress_bar"}) {
        EXPECT_TRUE(properties.contains(key)) << key;
    }
}

TEST(ShortsTools, RefusalsComeInReadingOrder) {
    const kestrova::test::ScratchDir dir;
    // A real video, so that each refusal is about the argument under test and not about the file.
    const fs::path video = kestrova::test::speechVideo(dir.path());
    // One sentence answers a moment that is too short, one without an end and one with an
    // unreadable time. In the first case 1:00 to 1:02 is 2 s, below the 3 s minimum.
    const std::string each = "Each moment needs start and end at least 3 s apart, e.g. "
                             "{\"start\": 12.5, \"end\": 41}.";
    // An empty message marks the style case, where only the start of the refusal is compared
    // because the list of style names follows in it. The moment from 0 to 3 is exactly 3 s and
    // passes, which is why that case reaches the complaint about length.
    const struct {
        json arguments;
        std::string message;
    } cases[] = {
        {{{"moments", {{{"start", "1:00"}, {"end", "1:02"}}}}}, each},
        {{{"moments", {{{"start", 4}}}}}, each},
        {{{"moments", {{{"start", "soon"}, {"end", 9}}}}}, each},
        // A bad moment is named before any other argument.
        {{{"moments", {{{"start", 5}, {"end", 6}}}}, {"count", 0}}, each},
        {{{"count", 11}}, "“count” must be between 1 and 10."},
        // Read even when moments are given.
        {{{"moments", {{{"start", 0}, {"end", 3}}}}, {"length", 9}},
         "“length” must be between 10 and 90."},
        {{{"style", "sparkly"}}, ""},
    };
    for (const auto& c : cases) {
        json arguments = c.arguments;
        arguments["file"] = video.string();
        SCOPED_TRACE(arguments.dump());
        // A call that succeeds gives "" here, which fails both branches below, so an argument
        // accepted by mistake is noticed.
        const std::string refusal = test::refusal("make_shorts", arguments, dir.path());
        if (c.message.empty()) {
            EXPECT_TRUE(refusal.starts_with("“style” must be one of: ")) << refusal;
        } else {
            EXPECT_EQ(refusal, c.message);
        }
    }
    // Counted after all seven refusals: any output or temporary file left by one of them would
    // raise the number above 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "nothing beside the fixture's video and speech";
}

TEST(ShortsTools, MakesTheShortsItFindsAndSaysWhenThereAreFewer) {
    // Set before the first call, as none of the tool's properties chooses the writer.
    Settings::setString(Settings::kAiWriter, "apple");
    // The source has its own folder, so the results in dir are not mixed with the fixture's files.
    const kestrova::test::ScratchDir sources;
    const kestrova::test::ScratchDir dir;
    const fs::path video = kestrova::test::speechVideo(sources.path());
    // Declared after sources, so it is destroyed first: its destructor reads the video again while
    // the folder still exists, and after both calls have run.
    const test::Untouched untouched(video);

    // No count is given, so the default of 3 applies. The short speech holds just one separate
    // moment of 10 s.
    const auto picked =
        test::call("make_shorts", {{"file", video.string()}, {"length", 10}}, dir.path());
    // The paths come from the bullets in the result text, in order: the short first, then the
    // titles file.
    EXPECT_EQ(picked.files,
              (std::vector<fs::path>{dir / "talk short 1.mp4", dir / "talk shorts titles.md"}));
    // The shortfall is explained ahead of the file list, so a caller reading from the top learns
    // that repeating the call is no use.
    EXPECT_TRUE(picked.result.text.starts_with(
        "Made 1 of 3: this video doesn't hold more separate moments of that length. Running it "
        "again won't find more; a shorter length can.\n"))
        << picked.result.text;

    // The person's moment: a hook that is not text is no hook; no note.
    const auto given = test::call("make_shorts",
                                  {{"file", video.string()},
                                   {"moments", {{{"start", "0:00"}, {"end", 3}, {"hook", 5}}}},
                                   {"metadata", false}},
                                  dir.path());
    // The first call already left "talk short 1.mp4" in this folder, so the new file gets a
    // further " 2" instead of overwriting it. With metadata off it is the only file.
    EXPECT_EQ(given.files, std::vector<fs::path>{dir / "talk short 1 2.mp4"});
    // One moment was asked for and one was made, so the text opens with the heading and no "Made 1
    // of 3" line.
    EXPECT_TRUE(given.result.text.starts_with("Saved 1 file:")) << given.result.text;
}

} // namespace
} // namespace kestrova::agent
