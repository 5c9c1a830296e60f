/*
 * Checks translate_subtitles from refusal to finished files. The first test gives bad arguments
 * and compares each message, then reads the tool's schema to see that it offers the same limits
 * and options. The second test translates the spoken recording into Spanish through an installed
 * language pair and looks inside the subtitle file.
 */
#include "ToolCalls.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::refusal;

TEST(TranslateTool, RefusesBadTargetsBeforeListeningAndAfterTheFile) {
    kestrova::test::ScratchDir folder;
    const std::string file = test::goForward().string();
    const std::string pass = "Pass 1 to 6 target languages.";
    // No targets, an empty list and seven targets all break the range of 1 to 6 and share one
    // message. In "es, xx" the valid Spanish does not help, because one unknown code refuses the
    // call. The last case has two faults, and its expected message is taken from transcribe, so
    // both tools must word a missing file alike.
    const std::vector<std::pair<nlohmann::json, std::string>> cases{
        {{{"file", file}}, pass},
        {{{"file", file}, {"targets", nlohmann::json::array()}}, pass},
        {{{"file", file}, {"targets", {"es", "fr", "de", "it", "pt", "nl", "ja"}}}, pass},
        {{{"file", file}, {"targets", "es, xx"}},
         "Unknown target \u201cxx\u201d. Use: en, hi, hi-Latn, bn, mr, ta, te, kn, ml, gu, pa, ur, "
         "es, pt, fr, de, it, nl, ja, ko, zh-Hans, zh-Hant, ar, ru, tr, pl, id, vi, th, uk."},
        // The file is looked at first.
        {{{"file", (folder / "missing.mp4").string()}, {"targets", "xx"}},
         refusal("transcribe", {{"file", (folder / "missing.mp4").string()}}, folder.path())},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_EQ(refusal("translate_subtitles", arguments, folder.path()), message);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));

    const nlohmann::json schema =
        AgentTools::byName("translate_subtitles")->definition()["inputSchema"];
    EXPECT_EQ(schema["required"], nlohmann::json({"file", "targets"}));
    // The 30 entries match the codes listed in the unknown target message above, so a new language
    // changes both places.
    EXPECT_EQ(schema["properties"]["targets"]["items"]["enum"].size(), 30u);
    EXPECT_TRUE(schema["properties"].contains("highlight_color"));
    EXPECT_FALSE(schema["properties"].contains("font"));
}

TEST(TranslateTool, WritesSubtitlesPerTargetThroughTheInstalledPair) {
    kestrova::test::ScratchDir folder;
    test::Untouched input(test::goForward());
    // The target is accepted in capitals, and the file names carry the language's English name
    // instead of its code.
    const auto done =
        call("translate_subtitles", {{"file", test::goForward().string()}, {"targets", "ES"}},
             folder.path());
    ASSERT_EQ(done.files.size(), 2u) << done.result.text;
    EXPECT_EQ(done.files[0].filename(), "goforward Spanish.srt");
    EXPECT_EQ(done.files[1].filename(), "goforward Spanish.vtt");
    EXPECT_EQ(done.result.text.rfind("Saved 2 files:", 0), 0u) << done.result.text;
    const std::string srt = kestrova::test::readFile(done.files[0]);
    EXPECT_NE(srt.find("00:00:00"), std::string::npos) << srt;
    // The recording contains the word "forward", so finding it here would mean that the English
    // text was written unchanged.
    EXPECT_EQ(srt.find("forward"), std::string::npos) << "translated: " << srt;
}

} // namespace
} // namespace kestrova::agent
