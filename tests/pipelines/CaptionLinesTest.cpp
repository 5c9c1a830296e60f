/*
 * Covers the text side of captions: spreading an edited line over its old time span, choosing a
 * hook title, and naming and writing side files. No video is encoded here. The hook comes from the
 * cues themselves or from a fake writer tool, which is reached through global settings that the
 * test has to set before it calls hookLine.
 */
#include "pipelines/CaptionBurn.h"

#include "FakeClaude.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// An edit that changes only white space returns the line as it was, with its word times and
// emphasis.
TEST(CaptionLines, RetimeKeepsOrSpreadsTheEditedText) {
    Word key("hello", 1.0, 1.5);
    key.emphasis = true;
    const Cue line(1.0, 2.5, {key, Word("world", 1.5, 2.5)});
    EXPECT_EQ(pipelines::retime(line, "  hello world\n"), line);

    const Cue edited = pipelines::retime(line, "hello   big world");
    EXPECT_EQ(edited.text, "hello big world");
    ASSERT_EQ(edited.words.size(), 3u);
    // Each word's share is its length plus one: 6, 4 and 6 of 16 over 1.5 s. The first word ends
    // at 1.0 + 1.5 * 6/16 = 1.5625, the second 0.375 s later.
    EXPECT_NEAR(edited.words[0].end, 1.5625, 1e-9);
    EXPECT_NEAR(edited.words[1].start, 1.5625, 1e-9);
    EXPECT_NEAR(edited.words[1].end, 1.9375, 1e-9);
    EXPECT_NEAR(edited.words[2].end, 2.5, 1e-9);
    // Changed text gets new words, so the old emphasis is lost even on a word that stayed.
    EXPECT_FALSE(edited.words[0].emphasis);

    // A line emptied of text keeps its time span.
    const Cue empty = pipelines::retime(line, " \n ");
    EXPECT_TRUE(empty.words.empty());
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.start, 1.0);
    EXPECT_EQ(empty.end, 2.5);
}

TEST(CaptionLines, HookTitleFallsBackToTheFirstSentence) {
    // No cues, or cues without text, give no title at all, not an empty one.
    EXPECT_FALSE(pipelines::hookLine({}, {}));
    EXPECT_FALSE(pipelines::hookLine({Cue(0, 1, {}, "")}, {}));
    const std::vector<Cue> cues{
        Cue(0, 1, {}, "This is a rather long opening sentence about nothing at all really."),
        Cue(1, 2, {}, "Second one.")};
    // Cut at a word boundary, never inside a word.
    EXPECT_EQ(pipelines::hookLine(cues, {}), "This is a rather long opening sentence about\u2026");
    EXPECT_EQ(pipelines::hookLine({Cue(0, 1, {}, "Short start. More")}, {}), "Short start.");
}

TEST(CaptionLines, TheWritersHookIsSixWordsAtMost) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    const std::vector<Cue> cues{Cue(0, 1, {}, "Cats sleep a lot.")};
    const struct {
        std::string answer;
        std::string hook;
    } cases[] = {
        {"\"Why cats sleep all day long and night\"\nmore", "Why cats sleep all day long"},
        {"Cats  rule", "Cats  rule"},
        {"Why\a " + std::string(100'000, 'z'), "Why " + std::string(76, 'z')},
    };
    // The cases cover, in turn, quotes, later lines and words past the sixth being dropped; inner
    // spaces staying as written; and a control character being removed with the length held to 4 +
    // 76 = 80 characters.
    for (const auto& c : cases) {
        fake.answer(nlohmann::json{{"result", c.answer}}.dump());
        EXPECT_EQ(pipelines::hookLine(cues, {}), c.hook);
    }
    // Settings outlast this test, so the writer is switched away from the fake tool.
    Settings::setString(Settings::kAiWriter, "apple");
}

TEST(CaptionLines, SideFilesAreNamedAfterTheVideo) {
    const test::ScratchDir folder;
    const fs::path video = folder / "talk.mov";
    test::writeFile(video, "not read");
    // Its own folder: other tests in this process save files named after a "talk" video too.
    const auto reporter =
        Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(folder.path()));
    const std::vector<Cue> cues{Cue(0, 1, {Word("one", 0, 1)}), Cue(1, 2, {Word("two", 1, 2)})};
    // Default options ask for neither files nor a burn, so nothing is returned.
    EXPECT_TRUE(pipelines::exportSubtitles(video, cues, {}, *reporter).empty());
    using F = pipelines::SubtitleFile;
    // The subtitle file comes first although the text was asked for first: the order of the
    // request doesn't matter.
    const auto plain =
        pipelines::exportSubtitles(video, cues, {.files = {F::txt, F::srt}}, *reporter);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].filename(), "talk.srt");
    EXPECT_EQ(plain[1].filename(), "talk transcript.txt");
    EXPECT_EQ(test::readFile(plain[1]), "one\ntwo");
    const auto hindi = pipelines::exportSubtitles(
        video, cues, {.files = {F::txt, F::vtt}, .suffix = "hindi"}, *reporter);
    // A suffix goes into each name, and in the text file's it takes the place of "transcript".
    EXPECT_EQ(hindi[0].filename(), "talk hindi.vtt");
    EXPECT_EQ(hindi[1].filename(), "talk hindi.txt");
}

} // namespace
} // namespace kestrova
