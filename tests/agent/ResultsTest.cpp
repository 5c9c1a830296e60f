/*
 * Checks both ends of what a tool shows its caller: the schema JSON built from an AgentTool, and
 * the text and JSON built from an AgentResult. A saved result is an optional note, a heading with
 * the file count, one bullet per file with its facts, and then, if asked for, the contents of text
 * files. parseSaved goes the other way and recovers paths and facts from that text. The facts come
 * from the files on disk, so the tests write small real files into scratch folders first.
 */
#include "agent/AgentResult.h"
#include "agent/AgentTool.h"
#include "agent/MediaFacts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tool deliberately brings its own output_folder, an integer described as "mine". definition()
// has to replace it with the shared string property, so a tool cannot change what that name means.
TEST(Schema, WritingToolsGetOneOutputFolderAndReadOnlyToolsNone) {
    AgentTool tool{.name = "t",
                   .title = "T",
                   .description = "d",
                   .properties = {{"output_folder", S::integer("mine")}},
                   .required = {},
                   .readOnly = false,
                   .run = nullptr};
    const json definition = tool.definition();
    EXPECT_EQ(
        definition["inputSchema"]["properties"]["output_folder"],
        (json{{"type", "string"},
              {"description", "Where to save results. Default: the Kestrova output folder."}}));
    EXPECT_EQ(definition["inputSchema"]["required"], json::array());
    EXPECT_EQ(definition["inputSchema"]["additionalProperties"], false);
    EXPECT_EQ(
        definition["annotations"],
        (json{{"readOnlyHint", false}, {"destructiveHint", false}, {"openWorldHint", false}}));

    // The copy differs in two ways: it has no properties and it is read-only. Its published
    // properties must stay an empty object, because a tool that writes nothing has no use for a
    // folder.
    AgentTool reader = tool;
    reader.properties = json::object();
    reader.readOnly = true;
    EXPECT_EQ(reader.definition()["inputSchema"]["properties"], json::object());
}

TEST(Schema, FragmentsCarryOnlyWhatIsGiven) {
    // A minimum of 0.0 is still a given bound and must be published. The maximum was not given, so
    // its key is absent rather than null.
    EXPECT_EQ(S::number("n", 0.0),
              (json{{"type", "number"}, {"description", "n"}, {"minimum", 0.0}}));
    // An empty description drops the key altogether, while the allowed values become the enum.
    EXPECT_EQ(S::string("", {"a", "b"}), (json{{"type", "string"}, {"enum", {"a", "b"}}}));
    EXPECT_EQ(S::boolean(""), (json{{"type", "boolean"}}));
    const json items = S::strings("s", {"x"})["items"];
    EXPECT_EQ(items, (json{{"type", "string"}, {"enum", {"x"}}}));
    // The format hint is appended to the caller's sentence after a single space, so callers write
    // only the meaning of the ranges.
    EXPECT_EQ(S::ranges("Parts to keep, in the order they should play.")["description"],
              "Parts to keep, in the order they should play. [[start, end], …] in seconds.");
}

TEST(Results, JsonCarriesTextAndAnOptionalImage) {
    EXPECT_EQ((AgentResult{"hi", std::nullopt}.json()),
              (json{{"content", {{{"type", "text"}, {"text", "hi"}}}}, {"isError", false}}));
    // Even an empty text keeps its block, so the text is at index 0 and the image at index 1.
    const json withImage = AgentResult{"", AgentImage{{'a', 'b', 'c', 'd'}, "image/jpeg"}}.json();
    ASSERT_EQ(withImage["content"].size(), 2u);
    EXPECT_EQ(withImage["content"][0]["text"], "");
    // Four bytes show the base64 padding: "abc" fills one group as YWJj, and the "d" left over
    // becomes ZA==.
    EXPECT_EQ(withImage["content"][1],
              (json{{"type", "image"}, {"data", "YWJjZA=="}, {"mimeType", "image/jpeg"}}));
}

TEST(Results, SavedListsOneFactsLinePerFile) {
    const kestrova::test::ScratchDir dir;
    // The upper-case extension must still be recognised as text, or the line would lack its word
    // count. The content is 7 + 1 + 5 = 13 bytes and 3 words.
    const fs::path notes = dir / "NOTES.TXT";
    kestrova::test::writeFile(notes, "one two\nthree");
    const fs::path gone = dir / "gone.mp4";
    // An empty note adds no blank first line, and zero takes the plural "files".
    EXPECT_EQ(AgentResult::saved({}, "").text, "Saved 0 files:");
    EXPECT_EQ(AgentResult::saved({notes}, "A note.").text,
              "A note.\nSaved 1 file:\n• " + notes.string() + " — 3 words · 13 bytes");
    // A missing file keeps its line, and the same path given twice is listed and counted twice: 3
    // files from 2 distinct paths.
    EXPECT_EQ(AgentResult::saved({notes, gone, gone}, std::nullopt).text,
              "Saved 3 files:\n• " + notes.string() + " — 3 words · 13 bytes\n• " + gone.string() +
                  " — missing\n• " + gone.string() + " — missing");
}

TEST(Results, SavedFilesReadBackAsWritten) {
    const kestrova::test::ScratchDir dir;
    const fs::path spaced = dir / "Team talk 1.mp4";
    // The names hold the very marks the text is built with, a colon and, in others, a spaced dash.
    // Cutting at the first dash would turn "gone: 1 — 2.mp4" into "gone: 1".
    const fs::path colons = dir / "Notes 10:30: draft.txt";
    const fs::path foreign = dir / "Ça va — 日本語 ✓.md";
    for (const fs::path& file : {spaced, colons, foreign}) {
        kestrova::test::writeFile(file, "one two");
    }
    // The last set names a file that is never written, so a line for a missing file has to read
    // back too.
    const std::vector<std::vector<fs::path>> sets = {
        {spaced}, {foreign}, {spaced, colons, foreign}, {dir / "gone: 1 — 2.mp4"}};
    for (const auto& files : sets) {
        // Inlined text below the block names a file of its own: never read as saved.
        const std::string text =
            AgentResult::saved(files, "Made: 1 — 2", true).text + "\n• /other.mp4 — 1 KB";
        SCOPED_TRACE(text);
        const auto read = AgentResult::parseSaved(text);
        // Fatal on purpose, as the loop below indexes read with the positions of files.
        ASSERT_EQ(read.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(read[i].path, files[i]);
            // Path, separator and facts joined again must equal the line MediaFacts gives, so
            // nothing is lost or moved between the two parts.
            EXPECT_EQ(files[i].string() + " — " + read[i].facts, MediaFacts::describe(files[i]));
        }
    }
    // A bullet counts only under a "Saved" heading. Alone it yields nothing, and so does a heading
    // for 0 files.
    EXPECT_TRUE(AgentResult::parseSaved("• /a.mp4 — 1 KB").empty());
    EXPECT_TRUE(AgentResult::parseSaved(AgentResult::saved({}, std::nullopt).text).empty());
}

TEST(Results, InlineTextIsCutAtTheLimitInUserPerceivedCharacters) {
    const kestrova::test::ScratchDir dir;
    const fs::path md = dir / "long.md";
    std::string text;
    // Each round adds one visible character made of two code points, 8 bytes in UTF-8. With a
    // limit of 4, four whole emoji stay and 10 - 4 = 6 are reported; counting bytes or code points
    // would give other numbers or split an emoji.
    for (int i = 0; i < 10; ++i) {
        text += "👍🏽";
    }
    kestrova::test::writeFile(md, text);
    const fs::path bad = dir / "bad.txt";
    // Neither byte can occur in valid UTF-8, so the contents are not inlined, yet the file is
    // still listed, with 0 words.
    kestrova::test::writeFile(bad, "\xff\xfe");
    const fs::path srt = dir / "a.srt";
    kestrova::test::writeFile(srt, "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
    const std::string result = AgentResult::saved({md, bad, srt}, std::nullopt, true, 4).text;
    EXPECT_NE(
        result.find(
            "\n\n--- long.md ---\n👍🏽👍🏽👍🏽👍🏽\n… (6 more characters in the "
            "file)"),
        std::string::npos)
        << result;
    EXPECT_EQ(result.find("--- bad.txt"), std::string::npos);
    // Subtitles are readable text but are not inlined either; their bullet gives the number of
    // cues instead.
    EXPECT_EQ(result.find("--- a.srt"), std::string::npos);
    EXPECT_NE(result.find("• " + srt.string() + " — 1 subtitle lines"), std::string::npos);
    EXPECT_NE(result.find("• " + bad.string() + " — 0 words"), std::string::npos);
}

} // namespace
} // namespace kestrova::agent
