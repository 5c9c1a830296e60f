/*
 * Supplies the texts of the two writing pages and turns the chosen language into a job request. In
 * both models request() pairs a file with the language, and run() hands the model and its pipeline
 * function to runOnFirstFile().
 */
#include "WritingPageModels.h"

#include "FirstFileRun.h"

namespace kestrova::ui::tools {

QString TitlesChaptersModel::runTitle() {
    return QStringLiteral("Write Titles & Chapters");
}

QString TitlesChaptersModel::note() {
    return QStringLiteral("You get 5 title ideas, a description, YouTube chapters with timestamps "
                          "(paste them into the description) and hashtags, in one file.");
}

// The language is read when the request is built, so the choice made up to that moment counts.
pipelines::TitlesRequest TitlesChaptersModel::request(const std::filesystem::path& file) const {
    return {.file = file, .language = language.language()};
}

void TitlesChaptersModel::run(ToolSession& session) const {
    runOnFirstFile(*this, session, &pipelines::titlesAndChapters);
}

QString LectureNotesModel::runTitle() {
    return QStringLiteral("Make Notes");
}

// The counts and file kinds named here describe what pipelines::lectureNotes writes, so the text
// and the job have to change together.
QString LectureNotesModel::note() {
    return QStringLiteral("You get a Markdown file with a summary, study notes, a 5-question "
                          "quiz, flashcards and the full timestamped transcript, plus the "
                          "flashcards as a file Anki imports and the quiz as a page to take in a "
                          "browser. Written by the AI writer.");
}

pipelines::LectureNotesRequest LectureNotesModel::request(const std::filesystem::path& file) const {
    return {.file = file, .language = language.language()};
}

void LectureNotesModel::run(ToolSession& session) const {
    runOnFirstFile(*this, session, &pipelines::lectureNotes);
}

} // namespace kestrova::ui::tools
