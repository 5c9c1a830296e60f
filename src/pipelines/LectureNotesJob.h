#pragma once
// Lecture Notes: a recorded lecture turned into study material by the AI writer: Markdown
// notes (summary, notes, quiz, flashcards and the timestamped transcript), the flashcards as
// a file Anki imports (front, tab, back per line) and a quiz page to take in a browser.
// Without a writer the notes file holds the transcript and says why.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

struct QuizQuestion {
    std::string question;             // without its number
    std::vector<std::string> options; // without their letters; at least two
    std::optional<int> answer;        // 0 for A … 3 for D; absent when none was named
    bool operator==(const QuizQuestion&) const = default;
};

// The (front, back) cards of the writer's answer, in its order: "Q: …" / "A: …" pairs on one
// or two lines (also "Question", "Front", "Answer", "Back", numbered or not) and
// "front :: back" lines. Lines it cannot read are skipped.
std::vector<std::pair<std::string, std::string>> flashcards(std::string_view answer);

// One card side for the Anki file: every tab and line feed becomes a space.
std::string ankiField(std::string_view side);

// The questions of the writer's quiz answer: a question line, its "A) …" to "D) …" option
// lines and an "Answer: <letter>" line. A question with fewer than two options is dropped.
std::vector<QuizQuestion> quizQuestions(std::string_view answer);

// The self-contained quiz page: one section per question with a button per option; a click
// marks it right or wrong, shows the right one, and the score follows the last answer.
std::string quizPage(const std::string& title, const std::vector<QuizQuestion>& questions);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

struct LectureNotesOptions {
    static constexpr ToolRecord record{
        "lecture_notes",
        ToolID::lectureNotes,
        "Lecture to notes",
        "Notes, summary, quiz or flashcards from a lecture or meeting",
        "",
        ToolFamily::ai,
        RouteLine::notes,
        1};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language);
    }
};

struct LectureNotesRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
};

// Transcribes the file (progress 0 to 0.45), writes notes part by part ("Writing notes (part
// k of n)…", up to 0.8), then the summary, quiz and flashcards ("Writing summary, quiz and
// flashcards…"), and saves "<base> notes.md", "<base> flashcards for Anki.txt" (when a card
// was read) and "<base> quiz.html" (when a question was read), in that order. The files
// appear together or not at all. Without a writer only the notes file, holding the reason
// and the timestamped transcript. Throws the transcription's or the writer's KestrovaError,
// or Cancelled.
std::vector<std::filesystem::path> lectureNotes(const LectureNotesRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
