// The Titles & Chapters and Lecture Notes pages: what each shows, the spoken language they
// share, and one document from each page without an AI writer.
#include "ui/tools/Pages.h"
#include "ui/tools/WritingPageModels.h"

#include "PageButtons.h"
#include "TestSupport.h"
#include "core/Process.h"
#include "core/Settings.h"
#include "language/LLM.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

TEST(WritingPageModels, EachPageItsRunTitleAndNoteAndAlwaysRuns) {
    struct Case {
        QString runTitle;
        QString note;
        bool canRun;
        QString wantTitle;
        QString noteStarts;
    };
    // Titles, notes and the can-run answer come from static functions, so no page, session or
    // settings are needed. The title has a single "&" here; only the button's text doubles it.
    const std::vector<Case> cases{
        {TitlesChaptersModel::runTitle(), TitlesChaptersModel::note(),
         TitlesChaptersModel::canRun(), "Write Titles & Chapters", "You get 5 title ideas"},
        {LectureNotesModel::runTitle(), LectureNotesModel::note(), LectureNotesModel::canRun(),
         "Make Notes", "You get a Markdown file with a summary"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.runTitle, c.wantTitle);
        EXPECT_TRUE(c.note.startsWith(c.noteStarts)) << c.note.toStdString();
        EXPECT_TRUE(c.canRun) << "no writer still makes a document";
    }
    // Every file the notes run writes is named.
    for (const char* made : {"Markdown", "Anki", "browser"}) {
        EXPECT_TRUE(LectureNotesModel::note().contains(made)) << made;
    }
}

TEST(WritingPageModels, TheSpokenLanguageIsSharedAndAnUnknownOneRunsAsThePreferred) {
    // A language saved earlier would hide the default, so the setting is cleared first, and again
    // at the end for the tests that follow.
    Settings::remove(Settings::kSpeechLanguage);
    EXPECT_EQ(TitlesChaptersModel().language.id, SpeechLanguage::preferred().id);

    const auto languages = SpeechSupport::languages();
    // `back()` on an empty list would be undefined, so the test stops here if no language is
    // offered.
    ASSERT_FALSE(languages.empty());
    TitlesChaptersModel titles;
    // Set through one page's model and read through a model of the other page made afterwards, so
    // the choice must have gone through the saved setting.
    titles.language.set(languages.back().id);
    LectureNotesModel notes;
    EXPECT_EQ(notes.language.id, languages.back().id) << "one setting for every page";
    EXPECT_EQ(notes.request("talk.mp4").language, languages.back());
    EXPECT_EQ(notes.request("talk.mp4").file, fs::path("talk.mp4"));

    // A saved id no recogniser knows is kept as chosen but runs as the preferred language.
    notes.language.set("xx-YY");
    const TitlesChaptersModel reopened;
    // The model shows the id as saved, while `request` resolves it to a language that can run. The
    // choice itself is not overwritten by the fallback.
    EXPECT_EQ(reopened.language.id, "xx-YY");
    EXPECT_EQ(reopened.request("talk.mp4").language, SpeechLanguage::preferred());
    Settings::remove(Settings::kSpeechLanguage);
}

// "lecture.wav": two short sentences spoken by espeak-ng.
fs::path lecture(const fs::path& folder) {
    // The stem "lecture" comes back in what the pages write: "lecture notes.md" as the file name
    // and "# lecture" as the heading.
    const fs::path wav = folder / "lecture.wav";
    const auto result = Process::run(
        {"espeak-ng", "-w", wav.string(), "Cells make energy. The engine needs fuel."}, {});
    // An ASSERT needs a function that returns nothing, so a failure here is only recorded and the
    // path is returned all the same. The tests that use this need espeak-ng installed.
    EXPECT_TRUE(result.succeeded());
    return wav;
}

TEST(WritingPages, WithoutAWriterEachPageStillSavesItsDocument) {
    // This choice must leave no usable writer; the next line stops the test if one is available,
    // since the documents would then begin differently.
    Settings::setString(Settings::kAiWriter, "apple");
    ASSERT_FALSE(LLM::isAvailable());
    const test::ScratchDir inputs;
    const fs::path recording = lecture(inputs.path());
    struct Case {
        ToolID tool;
        QString run;
        std::string file;
        std::string starts;
    };
    // The button doubles "&" so that it shows as itself.
    for (const Case& c :
         {Case{ToolID::titlesChapters, "Write Titles && Chapters", "lecture titles and chapters.md",
               "# lecture\n\n> "},
          Case{ToolID::lectureNotes, "Make Notes", "lecture notes.md", "# lecture\n\n> "}}) {
        SCOPED_TRACE(c.file);
        // A new folder for each case, so the output names can't meet an earlier file and be
        // changed for it.
        const test::ScratchDir folder;
        Settings::setString(Settings::kOutputFolder, folder.path().string());
        // Declared before the page, which works on it by reference, so the page is destroyed
        // first.
        ToolSession session(c.tool, nullptr);
        session.setFiles({recording});
        std::unique_ptr<QWidget> page(makeToolPage(ToolIDs::info(c.tool), session, nullptr));
        ASSERT_TRUE(page);
        page->show();
        QAbstractButton* run = test::buttonTitled(*page, c.run);
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(run->isEnabled());
        run->click();
        // The job has to be running by the time `click` returns. Otherwise this wait ends at once
        // and the check for the done phase fails.
        ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 60000));
        // Removed before the checks below, so that a failed one doesn't leave the setting pointing
        // at a folder that is about to be deleted.
        Settings::remove(Settings::kOutputFolder);
        ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
        ASSERT_EQ(session.job().outputs(), Job::Files{folder / c.file});
        // `rfind` from position 0 can match only at the very start, so 0 means "starts with".
        // After the heading and an empty line comes a quoted line that gives the reason why no
        // writer was used.
        EXPECT_EQ(test::readFile(folder / c.file).rfind(c.starts + LLM::unavailableReason(), 0),
                  0u);
    }
}

} // namespace
} // namespace kestrova::ui::tools
