/*
 * Follows text from cleaned lines, hashtags and key words, through chapters and the youtubeKit
 * document, to the file that titlesAndChapters writes. The kAiWriter setting picks the road:
 * "claude" sends the questions to a FakeClaude tool with prepared answers, while "apple" is used
 * here for the road without a writer. Settings outlive a test, so a test that depends on the road
 * sets it first, and those that use the fake put "apple" back at the end. Numbered answers belong
 * to the first, second or later question, so the order in which the kit asks is tested as well.
 */
#include "pipelines/TitlesJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "FakeClaude.h"
#include "Recorded.h"
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "language/LLM.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/Keywords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::ChapterPoint;

// An answer as a writer might give it, and the lines that should be left; a line with nothing left
// after cleaning is missing from the list.
struct CleanCase {
    std::string answer;
    std::vector<std::string> lines;
};

class CleanLines : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanLines, TakeOffMarkersLabelsStarsAndQuotes) {
    EXPECT_EQ(pipelines::cleanLines(GetParam().answer), GetParam().lines);
}

// "1. 2.5 Million Views" loses its list number but keeps 2.5, and "10 Tips" keeps its number
// because no marker sign follows it. Several markers in a row, as in "1.- ", all go. A new kind of
// marker is best added here as another row.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanLines,
    ::testing::Values(CleanCase{"1. Title: How I Fixed It", {"How I Fixed It"}},
                      // A number's own decimal point is no list marker.
                      CleanCase{"2.5 Million Views", {"2.5 Million Views"}},
                      CleanCase{"1. 2.5 Million Views", {"2.5 Million Views"}},
                      CleanCase{"10 Tips for Editing", {"10 Tips for Editing"}},
                      CleanCase{"1.- Two markers\n(3) Third\n12) Twelfth",
                                {"Two markers", "Third", "Twelfth"}},
                      CleanCase{"  - **Bold** *pick*  \n\n> “Quoted line”\n## \"Said\"",
                                {"Bold pick", "Quoted line", "Said"}},
                      // Only a short label holding "title" goes.
                      CleanCase{"Video title idea: Go\nThis is a long opening title: kept",
                                {"Go", "This is a long opening title: kept"}},
                      CleanCase{"\r\n   \n-\n\"\"", {}}));

// "#a" and "#9" are left out, each having a single character after the sign. Repeated tags stay,
// so a caller that wants each tag once must see to that itself. The cut at 40 does not count the #
// sign: 45 letters become # and 40 letters.
TEST(Hashtags, AreEveryTagInOrderCutAt40) {
    const std::string long45(45, 'x');
    EXPECT_EQ(pipelines::hashtags("Go #ok #a #Été_2, #ok #" + long45 + " #9"),
              (std::vector<std::string>{"#ok", "#Été_2", "#ok", "#" + std::string(40, 'x')}));
}

TEST(Keywords, EnglishCountsNounsOtherLanguagesLongWords) {
    // "make", "makes" and "burns" are verbs; "they" and "with" are stop words.
    EXPECT_EQ(pipelines::keywords("The cell makes energy. The cell burns sugar with oxygen. "
                                  "Cells make energy when they burn sugar. The cell.",
                                  3, "en-US"),
              (std::vector<std::string>{"cell", "energy", "sugar"}));
    // "avec" occurs three times, as often as "cellule", and would be among the two results if it
    // were not left out.
    EXPECT_EQ(pipelines::keywords("La cellule avec énergie. Avec cellule, avec énergie, cellule.",
                                  2, "fr-FR"),
              (std::vector<std::string>{"cellule", "énergie"}));
    // Asking for zero words gives an empty list, not an error.
    EXPECT_TRUE(pipelines::keywords("Anything at all.", 0, "en").empty());
}

// Words are compared in lower case without punctuation. "Cells." at 0.8 clears "cells" at 0.2, so
// only "hell" stays unsure. "fine" has no confidence set and does not count as unsure.
TEST(Keywords, UnsureWordsAreTheOnesNeverHeardSurely) {
    std::vector<Word> heard{{"Hell,", 0, 1}, {"cells", 1, 2}, {"Cells.", 2, 3}, {"fine", 3, 4}};
    heard[0].confidence = 0.3;
    heard[1].confidence = 0.2;
    heard[2].confidence = 0.8;
    EXPECT_EQ(pipelines::unsureWords(heard), (std::unordered_set<std::string>{"hell"}));
    // "Hello" occurs twice and would lead the list, but a word in the unsure set is never chosen.
    EXPECT_EQ(pipelines::keywords("Hello and cells. Hello again.", 3, "fr", {"hello"}),
              (std::vector<std::string>{"cells", "again"}));
}

// `count` sentences of 4 s, one every `every` seconds from `first`; every seventh starts 3 s
// late, after a longer pause.
std::vector<Cue> spokenCues(int count, double every, double first = 0) {
    std::vector<Cue> cues;
    for (int i = 0; i < count; ++i) {
        // With one sentence every 6 s the usual pause is 2 s. The cue at i = 3 starts at 21
        // instead of 18, which makes the pause before it 5 s, as the one before it ends at 16.
        const double start = first + every * i + (i % 7 == 3 ? 3 : 0);
        // The list of words is left empty, so chapter names can come only from the cue's text.
        cues.emplace_back(start, start + 4, std::vector<Word>{},
                          "The engine needs fuel and the engine needs oil.");
    }
    return cues;
}

TEST(Chapters, CountSpacingAndFirstStart) {
    Settings::setString(Settings::kAiWriter, "apple");
    // Without any cues there is still one chapter, at 0 with a fixed name.
    EXPECT_EQ(pipelines::chapters({}, 100, "en"), (std::vector<ChapterPoint>{{0, "Intro"}}));
    struct Case {
        double duration;
        size_t chapters;
        double spacing;
    };
    // The spacing is half of an even share: 600 s in 6 chapters is 100 s each, so neighbours must
    // be more than 50 s apart. This leaves room for a chapter to move to a nearby pause.
    for (const Case& c : {Case{600, 6, 50}, Case{120, 3, 20}, Case{1800, 10, 90}}) {
        // Speech starts late; the first chapter still starts at 0.
        const auto points =
            pipelines::chapters(spokenCues(int(c.duration / 6), 6, 7), c.duration, "en");
        ASSERT_EQ(points.size(), c.chapters) << c.duration;
        EXPECT_EQ(points.front().start, 0);
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_GT(points[i].start - points[i - 1].start, c.spacing) << c.duration;
            // "engine" occurs twice in each sentence, so it comes first in the name. The loop
            // starts at the second chapter, so the first one's name is not checked.
            EXPECT_EQ(points[i].name, "Engine, Fuel") << "key words, capitalised";
        }
    }
}

TEST(Chapters, NeverCloserThanTenSeconds) {
    Settings::setString(Settings::kAiWriter, "apple");
    const auto points = pipelines::chapters(spokenCues(30, 2), 60, "en");
    // At least two chapters are needed, or the loop below would compare nothing and pass.
    ASSERT_GE(points.size(), 2u);
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_GT(points[i].start - points[i - 1].start, 10);
    }
}

// Three short sentences 20 s apart in a 60 s recording, so the kit makes a chapter of each: 0:00,
// 0:20 and 0:40. "energy" is the one word said twice, which makes it the top key word.
Transcript threeSentences() {
    Transcript transcript;
    const std::vector<std::pair<double, std::vector<std::string>>> sentences{
        {0, {"Cells", "make", "energy."}},
        {20, {"Mitochondria", "give", "energy."}},
        {40, {"Plants", "use", "sunlight."}}};
    for (const auto& [start, words] : sentences) {
        double at = start;
        for (const std::string& word : words) {
            transcript.words.emplace_back(word, at, at + 0.5);
            at += 0.6;
        }
    }
    transcript.duration = 60;
    return transcript;
}

// Wraps a text in the JSON that the writer's tool prints, with the answer under "result".
std::string answer(const std::string& text) {
    return nlohmann::json{{"result", text}}.dump();
}

// The first answer yields three usable titles, so question 2 asks for 2 more to reach five. Its
// first line repeats a title apart from case and punctuation and is dropped, so question 3 asks
// for 1 more. "ok" is not accepted, and the kit goes on with four titles.
TEST(YoutubeKit, WriterRoadTopsUpTitlesCleansTheDescriptionAndAddsKeyWordTags) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    fake.answer(answer("1. Title: How Cells Make Energy\nSubtitles made easy\nShort\n"
                       "\"Why Mitochondria Matter\"\n2.5 Million Views Explained"),
                1);
    fake.answer(answer("why mitochondria matter!\n- The Powerhouse Inside You"), 2);
    fake.answer(answer("ok"), 3);
    // The "Title:" line and both headings are dropped from the description, and the stars around a
    // word come off; the list line stays a list line.
    fake.answer(answer("Title: Energy\nCells make *energy* all day.\n\n**What you learn**\n"
                       "# Heading\n- how cells work"),
                4);
    // The second #cells is dropped, then key words from the transcript fill up the tags, skipping
    // those already there.
    fake.answer(answer("Tags: #cells #energy #cells"), 5);
    fake.answer(answer("\"Making Energy\""), 6);
    // Only the first line of an answer becomes a chapter's name.
    fake.answer(answer("*Storage*\nand more"), 7);
    fake.answer(answer("Light"), 8);

    const std::string document = pipelines::youtubeKit(threeSentences(), "Biology <1>", "en-US");
    // Three questions for titles, one for the description, one for hashtags and one for each of
    // the three chapters.
    EXPECT_EQ(fake.runs(), 8);
    EXPECT_NE(fake.input(2).find("These YouTube titles are already taken:\nHow Cells Make "
                                 "Energy\nWhy Mitochondria Matter\n2.5 Million Views Explained\n\n"
                                 "Write 2 more,"),
              std::string::npos)
        << fake.input(2);
    EXPECT_NE(fake.input(3).find("\n\nWrite 1 more,"), std::string::npos) << fake.input(3);
    // A chapter's question carries the words of its own section, here the first sentence.
    EXPECT_NE(fake.input(6).find("Section of a video transcript:\nCells make energy."),
              std::string::npos);
    EXPECT_EQ(document, "# Biology <1>\n\n"
                        "## Titles\n\n"
                        "- How Cells Make Energy\n- Why Mitochondria Matter\n"
                        "- 2.5 Million Views Explained\n- The Powerhouse Inside You\n\n"
                        "## Description\n\n"
                        "Cells make energy all day.\n\n- how cells work\n\n"
                        "## Hashtags\n\n"
                        "#cells #energy #mitochondria #plants #sunlight\n\n"
                        "## Chapters\n\n"
                        "0:00 Making Energy\n0:20 Storage*\n0:40 Light\n");
    Settings::setString(Settings::kAiWriter, "apple");
}

TEST(YoutubeKit, AWriterThatRunsOnIsHeldToEachPartsSize) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    // Every answer is 200,000 characters on one line, with a bell and an escape in it.
    fake.answer(answer("Long \a\x1b[2J" + std::string(200'000, 'w')));
    const std::string document = pipelines::youtubeKit(threeSentences(), "Bio", "en-US");
    EXPECT_LT(document.size(), 6'000u);
    EXPECT_EQ(document.find_first_of("\a\x1b"), std::string::npos);
    // The name is cut at 80 characters: "Long [2J" is 8, and 72 letters follow. The bell and
    // escape are taken out before the cut, while the printable "[2J" after the escape stays.
    EXPECT_NE(document.find("\n\n## Chapters\n\n0:00 Long [2J" + std::string(72, 'w') + "\n"),
              std::string::npos)
        << document.substr(0, 400);
    Settings::setString(Settings::kAiWriter, "apple");
}

TEST(YoutubeKit, WithoutWriterTheNoteKeyWordTagsAndKeyWordChapters) {
    Settings::setString(Settings::kAiWriter, "apple");
    const std::string document = pipelines::youtubeKit(threeSentences(), "Bio", "en-US");
    // The reason is asked from LLM and not written out, so the test holds whichever reason
    // applies. The sections for titles and description are left out completely, and the note
    // stands in their place.
    EXPECT_EQ(document, "# Bio\n\n> " + LLM::unavailableReason() +
                            " Titles and description need an AI writer; chapters and hashtags "
                            "below are made without it.\n\n"
                            "## Hashtags\n\n#energy #cells #mitochondria #plants #sunlight\n\n"
                            "## Chapters\n\n0:00 Cells, Energy\n0:20 Mitochondria, Energy\n"
                            "0:40 Plants, Sunlight\n");
}

TEST(YoutubeKit, WithoutWriterNoTagOrChapterNameComesFromAWordHeardUnsurely) {
    Settings::setString(Settings::kAiWriter, "apple");
    // "energy", the top key word, was misheard both times.
    Transcript transcript = threeSentences();
    for (Word& word : transcript.words) {
        // Words keep their punctuation in a transcript, so the full stop is needed for a match.
        if (word.text == "energy.") {
            word.confidence = 0.3;
        }
    }
    const std::string document = pipelines::youtubeKit(transcript, "Bio", "en-US");
    // Without "energy" the first two chapters are named by a single word; the gap is not filled
    // with a verb such as "make".
    EXPECT_NE(document.find("## Hashtags\n\n#cells #mitochondria #plants #sunlight\n\n"
                            "## Chapters\n\n0:00 Cells\n0:20 Mitochondria\n0:40 Plants, "
                            "Sunlight\n"),
              std::string::npos)
        << document;
}

// The video is made at the first call and shared by later ones in the same process. The folder is
// static too, because the returned path is of use only while the folder exists.
const fs::path& titlesTalk() {
    static const test::ScratchDir folder;
    static const fs::path video = test::speechVideo(
        folder.path(), "<speak>The engine needs fuel.<break time=\"2s\"/>The driver checks the "
                       "engine every morning.</speak>");
    return video;
}

TEST(TitlesJob, WritesTheDocumentAfterTheTranscriptAndLeavesNothingWhenTheWriterFails) {
    Settings::setString(Settings::kAiWriter, "apple");
    const test::ScratchDir folder;
    test::Recorded run(RunContext{}.withFolderOverride(folder.path()));
    const auto before = test::audio::tempLeftovers();
    const auto files = pipelines::titlesAndChapters({.file = titlesTalk()}, *run.reporter);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "talk titles and chapters.md");
    const std::string document = test::readFile(files[0]);
    // Finding the text from the end with position 0 as the limit means the document must begin
    // with it.
    EXPECT_EQ(document.rfind("# talk\n\n> ", 0), 0u) << document;
    // No tag needs to come: the English model hears this voice too unsurely.
    EXPECT_NE(document.find("\n## Hashtags\n\n"), std::string::npos) << document;
    EXPECT_NE(document.find("\n## Chapters\n\n0:00 "), std::string::npos) << document;
    EXPECT_EQ(run.statuses.back(), "Writing titles, description, chapters and hashtags…");
    // The transcript's share ends within the reporter's smallest move (0.004), and no
    // fraction comes after it.
    EXPECT_NEAR(run.fractions.back(), 0.6, 0.004) << "no fraction after the transcript";
    EXPECT_EQ(test::audio::tempLeftovers(), before);

    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    // One good title and two answers of "ok" use up the three title questions, so the error in
    // answer 4 meets the description.
    fake.answer(answer("How Engines Use Fuel Every Day"), 1);
    fake.answer(answer("ok"), 2);
    fake.answer(answer("ok"), 3);
    fake.answer(nlohmann::json{{"is_error", true}, {"result", "overloaded"}}.dump(), 4);
    // A fresh folder, so that the first run's document cannot hide something the failed run left
    // behind.
    const test::ScratchDir empty;
    test::Recorded failing(RunContext{}.withFolderOverride(empty.path()));
    EXPECT_THROW(pipelines::titlesAndChapters({.file = titlesTalk()}, *failing.reporter),
                 KestrovaError);
    EXPECT_EQ(fake.runs(), 4) << "the description's failure ends the run";
    EXPECT_TRUE(test::cleanup::contents(empty.path()).empty());
    Settings::setString(Settings::kAiWriter, "apple");
}

} // namespace
} // namespace kestrova
