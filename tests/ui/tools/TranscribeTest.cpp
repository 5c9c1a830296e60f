// The Transcribe page: its run titles and run condition, the request it fills, the lines it
// keeps for review and drops, and a check-then-save run on spoken words from the window.
#include "ui/tools/CueReviewEditor.h"
#include "ui/tools/CueReviewModel.h"
#include "ui/tools/Pages.h"
#include "ui/tools/TranscribeModel.h"
#include "ui/tools/TranscribeView.h"

#include "../../media/MediaFixtures.h"
#include "../../pipelines/SpeechVideo.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

TEST(TranscribeModel, RunTitleAndRunConditionFollowTheState) {
    using F = TranscriptFormat;
    const struct {
        bool lines;
        bool review;
        std::set<F> formats;
        const char* title;
        bool canRun;
    } cases[] = {
        {false, false, {F::txt, F::timestamped}, "Transcribe", true},
        {false, true, {F::srt}, "Transcribe and Check", true},
        {true, true, {F::vtt}, "Save Transcript", true},
        {true, false, {F::txt}, "Save Transcript", true},
        {false, false, {}, "Transcribe", false},
        {true, true, {}, "Save Transcript", false}, // no format: also while reviewing
    };
    // Lines decide the title before the review switch does: with lines present it is "Save
    // Transcript" whether review is on or off. Whether the page can run depends on the formats
    // alone in these cases.
    for (const auto& c : cases) {
        TranscribeModel model;
        model.review = c.review;
        model.formats = c.formats;
        if (c.lines) {
            // The list is empty on purpose. Having a list at all puts the model in its saving
            // state, however many lines it holds.
            model.lines = std::vector<Cue>{};
        }
        EXPECT_EQ(model.runTitle(), c.title);
        EXPECT_EQ(model.canRun(), c.canRun) << c.title;
    }
    TranscribeModel model;
    EXPECT_EQ(model.formats, (std::set<F>{F::txt, F::timestamped}));
    // setFormat adds or removes one format and leaves the others alone: text and timestamped, plus
    // vtt, minus text, leaves timestamped and vtt.
    model.setFormat(F::vtt, true);
    model.setFormat(F::txt, false);
    EXPECT_EQ(model.formats, (std::set<F>{F::timestamped, F::vtt}));
}

TEST(TranscribeModel, FillsTheRequestAndKeepsLinesOnlyForTheFileShown) {
    Settings::setString(Settings::kSpeechLanguage, "tlh-QO");
    TranscribeModel model;
    // The setting is removed before the model is checked, which shows that the language was read
    // when the model was built.
    Settings::remove(Settings::kSpeechLanguage);
    EXPECT_EQ(model.language, "tlh-QO"); // the saved choice is kept as it is
    EXPECT_EQ(model.request({}), std::nullopt);
    model.formats = {TranscriptFormat::srt};
    // Two files are given, and the request takes the first. With no files, as above, there is no
    // request at all.
    auto request = model.request({"/m/a.mov", "/m/b.mov"});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->file, "/m/a.mov");
    EXPECT_EQ(request->language, SpeechLanguage::preferred()); // unknown: the run falls back
    EXPECT_EQ(request->formats, std::set{TranscriptFormat::srt});
    EXPECT_EQ(request->edited, std::nullopt);

    const std::vector<Cue> lines{Cue(0, 1, {Word("hello", 0, 1)})};
    // takeLines gets the file the lines came from, the lines, and the files shown now. Lines for a
    // file no longer shown are refused, so the words of one recording cannot be saved under
    // another.
    EXPECT_FALSE(model.takeLines("/m/old.mov", lines, {"/m/a.mov"})); // file changed meanwhile
    EXPECT_FALSE(model.isReviewing());
    EXPECT_TRUE(model.takeLines("/m/a.mov", lines, {"/m/a.mov"}));
    // Once lines are held, the request carries them as edited, where it had none before.
    EXPECT_EQ(model.request({"/m/a.mov"})->edited, lines);
    // The single line runs from 0 to 1, which gives a duration of 1. Dropping the lines brings it
    // back to 0.
    EXPECT_EQ(model.reviewDuration(), 1);
    model.filesChanged();
    EXPECT_FALSE(model.isReviewing());
    EXPECT_EQ(model.reviewDuration(), 0);
}

QPushButton* button(QWidget& page, const QString& title) {
    for (auto* candidate : page.findChildren<QPushButton*>()) {
        // Hidden buttons are passed over, so a nullptr can also mean that the button exists but is
        // not shown yet. The wait for "Transcribe" below depends on this.
        if (candidate->text() == title && candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

QCheckBox* checkBox(QWidget& page, const QString& title) {
    for (auto* candidate : page.findChildren<QCheckBox*>()) {
        if (candidate->text() == title) {
            return candidate;
        }
    }
    return nullptr;
}

TEST(TranscribePage, ChecksTheWordsThenSavesTheFixedLines) {
    test::ScratchDir folder;
    const fs::path video = test::speechVideo(folder.path());
    Settings::setString(Settings::kOutputFolder, (folder / "out").string());
    fs::create_directories(folder / "out");
    // The language is fixed so that the run does not depend on a choice saved earlier.
    Settings::setString(Settings::kSpeechLanguage, "en-US");
    ToolSession session(ToolID::transcribe, nullptr);
    std::unique_ptr<QWidget> widget(
        makeToolPage(ToolIDs::info(ToolID::transcribe), session, nullptr));
    // The unique_ptr keeps ownership and this pointer only borrows the page. The checked cast
    // gives nullptr for another page type, which the next line catches.
    auto* page = dynamic_cast<TranscribeView*>(widget.get());
    ASSERT_NE(page, nullptr);
    page->resize(1000, 900);
    page->show();
    session.setFiles({video});
    ASSERT_TRUE(test::waitFor([&] { return button(*page, "Transcribe") != nullptr; }));

    // The page starts with plain text and timestamped text. Taking the timestamps away and adding
    // subtitles leaves two formats, which is why the save below writes two files.
    checkBox(*page, "Let me check and fix the words before saving")->setChecked(true);
    checkBox(*page, "Text with timestamps")->setChecked(false);
    checkBox(*page, "Subtitles (.srt)")->setChecked(true);
    ASSERT_NE(button(*page, "Transcribe and Check"), nullptr);
    button(*page, "Transcribe and Check")->click();
    // The lines reach the page just before the run's end, which first gives memory back.
    ASSERT_TRUE(test::waitFor(
        [&] { return page->model().isReviewing() && !session.job().isRunning(); }, 120000))
        << session.job().error().value_or("");
    EXPECT_EQ(session.job().phase(), Job::Phase::idle); // the check step saves nothing
    EXPECT_TRUE(session.job().outputs().empty());
    CueReviewEditor* editor = page->reviewEditor();
    ASSERT_TRUE(editor->isVisible());
    ASSERT_FALSE(editor->cues().empty());
    EXPECT_EQ(editor->cues(), *page->model().lines);
    // The review choice is locked while lines are being checked, but the formats stay open because
    // they still decide what the save writes.
    EXPECT_FALSE(checkBox(*page, "Let me check and fix the words before saving")->isEnabled());
    EXPECT_TRUE(checkBox(*page, "Subtitles (.srt)")->isEnabled());

    // The person fixes the first line; the save writes it without listening again.
    const Cue first = editor->cues().front();
    // An edit in the editor must reach the model at once, since the save takes its lines from
    // there. Only the words change; the start and end stay those of the copy taken above.
    editor->editRow(0, QStringLiteral("Kestrova fixed this line"));
    EXPECT_EQ(page->model().lines->front().text, "Kestrova fixed this line");
    EXPECT_EQ(page->model().lines->front().start, first.start);
    EXPECT_EQ(page->model().lines->front().end, first.end);
    ASSERT_NE(button(*page, "Save Transcript"), nullptr);
    button(*page, "Save Transcript")->click();
    ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 60000));
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    // This must hold before the files are read, because the checks below use the first two outputs
    // by position: the text first, then the subtitles.
    ASSERT_EQ(session.job().outputs(),
              (Job::Files{folder / "out" / "talk transcript.txt", folder / "out" / "talk.srt"}));
    EXPECT_NE(test::readFile(session.job().outputs()[0]).find("Kestrova fixed this line"),
              std::string::npos);
    const std::string srt = test::readFile(session.job().outputs()[1]);
    EXPECT_NE(srt.find("Kestrova fixed this line"), std::string::npos) << srt;
    EXPECT_TRUE(page->model().isReviewing()); // saving again stays possible

    // Another file drops the lines at once and the page asks to check again.
    session.setFiles({test::media::clip()});
    // The page is waited for because it may take up the new file after setFiles has returned.
    ASSERT_TRUE(test::waitFor([&] { return !page->model().isReviewing(); }));
    EXPECT_FALSE(editor->isVisible());
    // The review box is still ticked, so the title goes back to "Transcribe and Check" and not to
    // "Transcribe".
    EXPECT_NE(button(*page, "Transcribe and Check"), nullptr);
    EXPECT_TRUE(checkBox(*page, "Let me check and fix the words before saving")->isEnabled());
    Settings::remove(Settings::kOutputFolder);
    Settings::remove(Settings::kSpeechLanguage);
}

} // namespace
} // namespace kestrova::ui::tools
