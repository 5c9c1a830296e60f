/*
 * Checks the lecture notes job from the parsing of a writer's answers up to the files it saves.
 * The first tests feed flashcards, quizQuestions and quizPage directly, and run the quiz page's
 * script in headless Chromium where that is installed. The later ones run lectureNotes on one
 * shared spoken video, with a fake writer whose numbered answers stand for the job's calls in
 * order: notes, a condensing step if the notes are long, summary, quiz, cards. WriterRoad selects
 * that writer through the global settings and resets the choice afterwards.
 */
#include "pipelines/LectureNotesJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "FakeClaude.h"
#include "Recorded.h"
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Process.h"
#include "core/Settings.h"
#include "language/LLM.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::QuizQuestion;
using Cards = std::vector<std::pair<std::string, std::string>>;

struct CardCase {
    std::string answer;
    Cards cards;
};

class Flashcards : public ::testing::TestWithParam<CardCase> {};

TEST_P(Flashcards, AreReadFromTheWritersAnswer) {
    EXPECT_EQ(pipelines::flashcards(GetParam().answer), GetParam().cards);
}

// Both sides may be marked Q and A, Question and Answer or Front and Back, with list marks,
// numbers and bold around them, on one line or two. With "::" a line must split in exactly two: "a
// :: b :: c" gives no card, and "Front :: Back" is taken as a heading. A question that never gets
// an answer is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, Flashcards,
    ::testing::Values(CardCase{"Q1: What is ATP?\nA: The energy carrier",
                               {{"What is ATP?", "The energy carrier"}}},
                      CardCase{"Question: What is ATP? Answer: The energy carrier",
                               {{"What is ATP?", "The energy carrier"}}},
                      CardCase{"- **Front:** Mitosis\n**Back:** Cell division",
                               {{"Mitosis", "Cell division"}}},
                      CardCase{"1. Q: Name a gas | A: Oxygen", {{"Name a gas", "Oxygen"}}},
                      CardCase{"Mitosis :: Cell division\na :: b :: c\nFront :: Back",
                               {{"Mitosis", "Cell division"}}},
                      // An answer without a question, and a question replaced by the next one.
                      CardCase{"A: Lonely\nQ: First?\nQ: Second?\nA: Two", {{"Second?", "Two"}}},
                      CardCase{"Q: Left hanging?\n\nSome preamble", {}}));

// In the saved file a tab parts the two fields and a line feed ends the card, so either one inside
// a field would break the row. The TEST_P above is registered as Table/Flashcards, so this plain
// test can share the name.
TEST(Flashcards, AnkiFieldsHoldNoTabsOrLineFeeds) {
    EXPECT_EQ(pipelines::ankiField("a\tb\nc"), "a b c");
}

struct QuizCase {
    std::string answer;
    std::vector<QuizQuestion> questions;
};

class QuizQuestions : public ::testing::TestWithParam<QuizCase> {};

TEST_P(QuizQuestions, AreReadFromTheWritersAnswer) {
    EXPECT_EQ(pipelines::quizQuestions(GetParam().answer), GetParam().questions);
}

// The right answer is held as an index from zero: B becomes 1. It isn't bounded by the options:
// "Correct answer - c" gives 2 with only two options read, so compare it and don't index with it.
// A question needs two options to count, but may lack an answer.
INSTANTIATE_TEST_SUITE_P(
    Table, QuizQuestions,
    ::testing::Values(
        QuizCase{"Here is your quiz:\n1. What is 2+2?\nA) 3\nB) 4\nC) 5\nD) 6\nAnswer: B",
                 {{"What is 2+2?", {"3", "4", "5", "6"}, 1}}},
        QuizCase{"**Question 2: Pick one**\na. x\nb: y\nCorrect answer - c\nAnswer: E",
                 {{"Pick one", {"x", "y"}, 2}}},
        // One option only; "E)" is no option mark, so it starts a question of its own.
        QuizCase{"Q1) Lonely\nA) only\nQ2. No answer\nA) a\nB) b\nE) Other",
                 {{"No answer", {"a", "b"}, std::nullopt}}},
        QuizCase{"A) before any question\nAnswer: A", {}}));

TEST(QuizPage, EscapesTextsAndMarksTheRightButton) {
    const std::string page =
        pipelines::quizPage("Cells <&> \"life\"", {{"Is 1 < 2?", {"yes & no", "no"}, 0},
                                                   {"Q", {"a", "b", "c", "d", "e", "f", "g"}, {}}});
    // rfind from position 0 finds only a match at the very start, so this means "begins with".
    EXPECT_EQ(page.rfind("<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">", 0), 0u);
    // Quotes stay as they are: the title lands between tags and not inside an attribute, where
    // only &, < and > need escaping.
    EXPECT_NE(page.find("<title>Cells &lt;&amp;&gt; \"life\" quiz</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Cells &lt;&amp;&gt; \"life\": quiz</h1>"), std::string::npos);
    EXPECT_NE(page.find("<section><h2>1. Is 1 &lt; 2?</h2><button data-ok=\"1\">A. yes &amp; "
                        "no</button><button data-ok=\"0\">B. no</button><p class=\"r\"></p>"
                        "</section>\n<section>"),
              std::string::npos)
        << page;
    // The option letters stop at F, so the seventh option is marked F too. With no known answer
    // each button carries data-ok 0.
    EXPECT_NE(page.find("<button data-ok=\"0\">F. f</button><button data-ok=\"0\">F. g</button>"),
              std::string::npos);
    EXPECT_EQ(page.find("<head"), std::string::npos);
    EXPECT_EQ(page.find("<body"), std::string::npos);
}

// The page as a browser shows it after `clicks` (CSS selectors, clicked in order): the quiz
// page with a driver script after its own, its DOM dumped by headless Chromium.
std::string afterClicks(const std::string& page, const std::vector<std::string>& clicks,
                        const fs::path& folder) {
    std::string driver = "<script>";
    for (const std::string& selector : clicks) {
        // The selector goes between single quotes in the script, so it must not hold one itself.
        driver += "document.querySelector('" + selector + "').click();";
    }
    std::string driven = page;
    // Scripts run in document order, so placed just before the closing tag the clicks come after
    // the page has set up its buttons. The page must contain "</html>": without it rfind gives
    // npos and insert throws.
    driven.insert(driven.rfind("</html>"), driver + "</script>");
    const fs::path file = folder / "quiz.html";
    test::writeFile(file, driven);
    std::string dom;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { dom += line + "\n"; };
    options.timeout = std::chrono::seconds(120);
    // Chromium won't start as root with its sandbox on, which is common in containers. The profile
    // lies in the test's folder, so the user's own profile is neither read nor changed.
    const auto result = Process::run({"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                      "--user-data-dir=" + (folder / "profile").string(),
                                      "--dump-dom", "file://" + file.string()},
                                     options);
    EXPECT_TRUE(result.succeeded()) << dom;
    return dom;
}

TEST(QuizPage, AClickInABrowserMarksTheAnswerAndTheScoreFollowsTheLast) {
    if (!Process::findOnPath("chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const test::ScratchDir folder;
    const std::string page = pipelines::quizPage(
        "Cells", {{"What is 2+2?", {"3", "4"}, 1}, {"Sky?", {"blue", "red"}, {}}});
    // A wrong answer marks the right one; a second click in the section changes nothing.
    const std::string one = afterClicks(page,
                                        {"section:nth-of-type(1) button:nth-of-type(1)",
                                         "section:nth-of-type(1) button:nth-of-type(2)"},
                                        folder.path());
    EXPECT_NE(one.find("<button data-ok=\"0\" class=\"no\">A. 3</button><button data-ok=\"1\" "
                       "class=\"ok\">B. 4</button><p class=\"r\">Not quite: the right answer is "
                       "marked.</p>"),
              std::string::npos)
        << one;
    // Only one of the two questions has been answered, so the score is still empty.
    EXPECT_NE(one.find("<p id=\"score\"></p>"), std::string::npos) << "not every one answered";

    const std::string both = afterClicks(page,
                                         {"section:nth-of-type(1) button:nth-of-type(2)",
                                          "section:nth-of-type(2) button:nth-of-type(1)"},
                                         folder.path());
    EXPECT_NE(both.find("class=\"ok\">B. 4</button><p class=\"r\">Right!</p>"), std::string::npos)
        << both;
    // Without an answer every click is wrong and nothing is marked right.
    EXPECT_NE(both.find("<button data-ok=\"0\" class=\"no\">A. blue</button><button "
                        "data-ok=\"0\">B. red</button>"),
              std::string::npos)
        << both;
    // The right click in the first section counts, the one in the question without an answer
    // doesn't: 1 of 2.
    EXPECT_NE(both.find("<p id=\"score\">You got 1 of 2.</p>"), std::string::npos) << both;
}

const fs::path& lecture() {
    // Static like the path, so that the folder outlives the first call. The video is made once and
    // shared, so tests must only read it.
    static const test::ScratchDir folder;
    static const fs::path video = test::speechVideo(
        folder.path(), "Cells make energy from sugar. The mitochondria is the powerhouse.");
    return video;
}

std::string notesAnswer(const std::string& text) {
    // The reply as the job expects it, with the text under "result". dump writes control
    // characters as JSON escapes, so even a null byte in the text reaches the job.
    return nlohmann::json{{"result", text}}.dump();
}

std::vector<std::string> noteNames(const std::vector<fs::path>& files) {
    std::vector<std::string> result;
    for (const fs::path& file : files) {
        result.push_back(file.filename().string());
    }
    return result;
}

struct WriterRoad : ::testing::Test {
    test::FakeClaude fake;
    test::ScratchDir folder;
    // Results go to folder through the context, so folder must be declared before run.
    test::Recorded run{RunContext{}.withFolderOverride(folder.path())};
    WriterRoad() {
        Settings::setString(Settings::kClaudePath, fake.tool().string());
        Settings::setString(Settings::kAiWriter, "claude");
    }
    // Settings outlast the test, so the choice is put back to the value under which the last test
    // finds no writer.
    ~WriterRoad() override { Settings::setString(Settings::kAiWriter, "apple"); }
};

TEST_F(WriterRoad, WritesNotesCardsAndQuizInOrder) {
    // Exactly at the limit: 6,000 characters go to the later calls as they are, which makes four
    // runs; one character more adds a fifth in the next test.
    const std::string note(6000, 'n');
    fake.answer(notesAnswer(note), 1);
    fake.answer(notesAnswer("The summary."), 2);
    fake.answer(notesAnswer("1. Which?\nA) one\nB) two\nAnswer: A"), 3);
    fake.answer(notesAnswer("Q: Front\twith tab?\nA: Back"), 4);
    const auto files = pipelines::lectureNotes({.file = lecture()}, *run.reporter);
    EXPECT_EQ(fake.runs(), 4) << "6,000 characters of notes are not condensed";
    ASSERT_EQ(noteNames(files),
              (std::vector<std::string>{"talk notes.md", "talk flashcards for Anki.txt",
                                        "talk quiz.html"}));
    EXPECT_NE(fake.input(1).find("Lecture transcript, part 1 of 1:\n\n"), std::string::npos);
    EXPECT_EQ(fake.input(2),
              "Notes:\n" + note + "\n\nWrite a 3 to 5 sentence summary of the lecture.");
    const std::string notes = test::readFile(files[0]);
    // Only the start is compared, up to the first time mark, so the test doesn't depend on the
    // words recognised in the speech. The tab in the card's front is kept here.
    EXPECT_EQ(notes.rfind(
                  "# talk\n\n## Summary\n\nThe summary.\n\n## Notes\n\n" + note +
                      "\n\n## Quiz\n\n1. Which?\nA) one\nB) two\nAnswer: A\n\n"
                      "## Flashcards\n\n- **Front\twith tab?** — Back\n\n## Transcript\n\n[0:00] ",
                  0),
              0u)
        << notes;
    // The same card in the Anki file: the tab inside the front is now a space, and the only tab
    // left parts front from back.
    EXPECT_EQ(test::readFile(files[1]), "Front with tab?\tBack\n");
    EXPECT_NE(test::readFile(files[2]).find("<button data-ok=\"1\">A. one</button>"),
              std::string::npos);
    EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), "Writing notes (part 1 of 1)…"),
              run.statuses.end());
    EXPECT_EQ(run.statuses.back(), "Writing summary, quiz and flashcards…");
    // Each step fills the bar up to its end (within the reporter's smallest move, 0.004).
    for (const double reached : {0.8, 0.86, 0.93}) {
        // For 0.8 this accepts a report above 0.796 and up to 0.8 itself; the 1e-9 is for
        // rounding.
        EXPECT_NE(std::find_if(run.fractions.begin(), run.fractions.end(),
                               [&](double f) { return f > reached - 0.004 && f < reached + 1e-9; }),
                  run.fractions.end())
            << reached;
    }
}

TEST_F(WriterRoad, LongNotesAreCondensedForTheRestButShownWhole) {
    const std::string note(6001, 'n');
    fake.answer(notesAnswer(note), 1);
    fake.answer(notesAnswer("- condensed"), 2);
    fake.answer(notesAnswer("The summary."), 3);
    fake.answer(notesAnswer("No questions here."), 4);
    fake.answer(notesAnswer("No cards either."), 5);
    const auto files = pipelines::lectureNotes({.file = lecture()}, *run.reporter);
    EXPECT_EQ(fake.runs(), 5);
    // Condensing is the second call and gets the whole note, one character over the limit.
    EXPECT_EQ(fake.input(2), "Condense these study notes into at most 20 bullet points, keeping "
                             "every key idea:\n\n" +
                                 note);
    // From here on the calls see only the condensed text, while the notes file below still holds
    // the 6,001 characters.
    EXPECT_EQ(fake.input(3).rfind("Notes:\n- condensed\n\n", 0), 0u);
    // Answers without a readable question or card yield no quiz page and no Anki file, yet the job
    // succeeds.
    ASSERT_EQ(noteNames(files), std::vector<std::string>{"talk notes.md"});
    const std::string notes = test::readFile(files[0]);
    // The writer's quiz text is shown even though no question could be read from it. The
    // Flashcards section is built from the parsed cards, so its heading stays with nothing under
    // it.
    EXPECT_NE(notes.find("## Notes\n\n" + note +
                         "\n\n## Quiz\n\nNo questions here.\n\n"
                         "## Flashcards\n\n\n\n## Transcript"),
              std::string::npos);
}

TEST_F(WriterRoad, AWriterThatRunsOnIsCutAndItsControlCharactersDropped) {
    const std::string endless(100'000, 'n');
    // The length 12 is given because the text holds a null byte, at which a plain C string would
    // end after "- no".
    fake.answer(notesAnswer(std::string("- no\0te\x1b[2J\a", 12) + endless), 1);
    fake.answer(notesAnswer("- condensed\x1b " + endless), 2);
    fake.answer(notesAnswer("Sum\x1bmary. " + endless), 3);
    fake.answer(notesAnswer("1. Wh\aich?\nA) o\x1bne\nB) two\nAnswer: A\n" + endless), 4);
    fake.answer(notesAnswer("Q: Fr\x1bont?\nA: Ba\ack\n" + endless), 5);
    const auto files = pipelines::lectureNotes({.file = lecture()}, *run.reporter);
    ASSERT_EQ(noteNames(files),
              (std::vector<std::string>{"talk notes.md", "talk flashcards for Anki.txt",
                                        "talk quiz.html"}));
    // The five answers together hold over 500,000 characters, so a file below 40,000 bytes shows
    // that they were shortened before being saved.
    EXPECT_LT(fs::file_size(files[0]), 40'000u);
    for (const fs::path& file : files) {
        const std::string text = test::readFile(file);
        // The set to search for contains a null byte as well, hence the explicit length 3.
        EXPECT_EQ(text.find_first_of(std::string("\a\x1b\0", 3)), std::string::npos) << file;
    }
    // Control characters inside a word vanish without a space in their place, unlike a tab in an
    // Anki field.
    EXPECT_EQ(test::readFile(files[1]), "Front?\tBack\n");
    EXPECT_EQ(fake.runs(), 5);
    // The rest are asked with at most 6,000 characters of notes, however long the answer.
    EXPECT_LE(fake.input(3).size(), 6'100u);
}

TEST_F(WriterRoad, AFailureOnTheWayLeavesNothing) {
    fake.answer(notesAnswer("- a note"), 1);
    fake.answer(notesAnswer("The summary."), 2);
    fake.answer(notesAnswer("1. Which?\nA) one\nB) two\nAnswer: A"), 3);
    // The last of the four calls fails, when notes, summary and quiz are already there. Nothing
    // may be saved from them.
    fake.answer(nlohmann::json{{"is_error", true}, {"result", "overloaded"}}.dump(), 4);
    const auto before = test::audio::tempLeftovers();
    EXPECT_THROW(pipelines::lectureNotes({.file = lecture()}, *run.reporter), KestrovaError);
    EXPECT_TRUE(test::cleanup::contents(folder.path()).empty());
    // Compared with the state before the run, not with an empty list, because the temporary folder
    // may already hold files of others.
    EXPECT_EQ(test::audio::tempLeftovers(), before);
}

TEST(LectureNotesJob, WithoutAWriterTheNotesHoldTheReasonAndTheTranscript) {
    Settings::setString(Settings::kAiWriter, "apple");
    const test::ScratchDir folder;
    test::Recorded run(RunContext{}.withFolderOverride(folder.path()));
    const auto files = pipelines::lectureNotes({.file = lecture()}, *run.reporter);
    ASSERT_EQ(noteNames(files), std::vector<std::string>{"talk notes.md"});
    // A missing writer is no failure: the reason stands as a quote at the top and the transcript
    // follows. The reason is taken from LLM itself, so the test holds wherever it runs.
    EXPECT_EQ(test::readFile(files[0]).rfind("# talk\n\n> " + LLM::unavailableReason() +
                                                 " The transcript is below; notes, quiz and "
                                                 "flashcards need an AI writer.\n\n## "
                                                 "Transcript\n\n[0:00] ",
                                             0),
              0u);
}

} // namespace
} // namespace kestrova
