// The Text to Video and Reel Generator pages as a person uses them: the shared script form
// and the Reel's "Write Script", which waits for the writer off the window's thread.
#include "ui/tools/AudioPickers.h"
#include "ui/tools/Pages.h"
#include "ui/tools/ScriptVideoViews.h"

#include "ClaudeWriting.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "ui/tools/CaptionLookEditor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kestrova::ui::tools {
namespace {

using test::ClaudeWriting;

// Buttons are found by the text they show at this moment, so a button whose title follows the
// page's state must be looked up by its current title. No match gives nullptr.
QAbstractButton* scriptButton(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

QLineEdit* field(QWidget& page, const QString& name) {
    for (auto* edit : page.findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == name) {
            return edit;
        }
    }
    return nullptr;
}

void type(QLineEdit* edit, const QString& text) {
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    // Qt sends textEdited for a person's typing but not for setText, so the signal is sent by hand
    // to reach whatever listens for edits.
    emit edit->textEdited(text);
}

std::unique_ptr<QWidget> page(ToolID id, ToolSession& session) {
    // The page is made without a parent, so the returned pointer is its sole owner. Each test
    // declares the session first, which lets the page be destroyed while the session it refers to
    // still exists.
    std::unique_ptr<QWidget> made(makeToolPage(ToolIDs::info(id), session, nullptr));
    made->show();
    return made;
}

const std::string kScript =
    "Sleep is how the body repairs itself. Keep the same bedtime every night. Put the phone "
    "away an hour before bed. Keep the room cool and dark. Follow for more.";

TEST(ScriptVideoPages, TheFormEditsThePageAndFollowsTheFormat) {
    ToolSession session(ToolID::textToVideo, nullptr);
    auto shown = page(ToolID::textToVideo, session);
    // The cast is not checked at run time and relies on the tool id matching the view type.
    auto& view = static_cast<TextToVideoView&>(*shown);
    QAbstractButton* run = scriptButton(view, "Make Video");
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isEnabled());
    auto* script = view.findChild<QPlainTextEdit*>();
    script->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(run->isEnabled());
    script->setPlainText(QStringLiteral("Hello there."));
    EXPECT_TRUE(run->isEnabled());
    type(field(view, "Title"), QStringLiteral("My clip"));
    EXPECT_EQ(view.model().request().title, "My clip");
    EXPECT_EQ(view.model().request().script, "Hello there.");
    // The look editor previews the frame shape the video is made in.
    auto* look = view.findChild<CaptionLookEditor*>();
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->previewAspect(), QSizeF(1080, 1920));
    // The format picker is recognised by one of its entries: findText gives -1 in a box without
    // it, and that picker is passed over.
    for (auto* picker : view.findChildren<ChoicePicker*>()) {
        if (const int wide = picker->box()->findText("16:9 (YouTube)"); wide >= 0) {
            // Qt sends activated when a person picks an entry, not when code sets the index, so
            // the test sends it directly.
            emit picker->box()->activated(wide);
        }
    }
    EXPECT_EQ(view.model().video.aspect, captions::VideoAspect::Wide);
    EXPECT_EQ(look->previewAspect(), QSizeF(1920, 1080));
}

TEST(ScriptVideoPages, WriteScriptFillsTheScriptAndTheEmptyTitleOffTheWindowThread) {
    ClaudeWriting writer;
    writer.answer(kScript);
    ToolSession session(ToolID::reelGenerator, nullptr);
    auto shown = page(ToolID::reelGenerator, session);
    auto& view = static_cast<ReelGeneratorView&>(*shown);
    QAbstractButton* write = scriptButton(view, "Write Script");
    ASSERT_NE(write, nullptr);
    // Both buttons start disabled for different reasons: writing needs a topic, and making the
    // Reel needs a script.
    EXPECT_FALSE(write->isEnabled());
    EXPECT_FALSE(scriptButton(view, "Make Reel")->isEnabled());
    type(field(view, "Topic"), QStringLiteral("Sleep habits"));
    ASSERT_TRUE(write->isEnabled());
    write->click();
    // Had the click waited for the writer, the flag would already be false again here.
    EXPECT_TRUE(view.model().writing); // the click returned before the writer answered
    EXPECT_FALSE(write->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return !view.model().writing; }, 20000));
    // (A 30 s Reel asks for more words than the fake gives: it is topped up with them.)
    EXPECT_TRUE(view.model().video.script.startsWith(QString::fromStdString(kScript)));
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->toPlainText(), view.model().video.script);
    // The title was never typed, so the topic fills it, in the field on screen as well as in the
    // model.
    EXPECT_EQ(field(view, "Title")->text(), "Sleep habits");
    EXPECT_EQ(write->text(), "Write Another");
    EXPECT_TRUE(scriptButton(view, "Make Reel")->isEnabled());
}

TEST(ScriptVideoPages, AFailedWriteKeepsThePersonsTextAndShowsWhy) {
    ClaudeWriting writer;
    writer.fake.exitCode(1);
    ToolSession session(ToolID::reelGenerator, nullptr);
    auto shown = page(ToolID::reelGenerator, session);
    auto& view = static_cast<ReelGeneratorView&>(*shown);
    type(field(view, "Topic"), QStringLiteral("Sleep habits"));
    view.findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("My own words."));
    // The person's own words already turned the title into "Write Another", so looking for "Write
    // Script" would find nothing.
    scriptButton(view, "Write Another")->click();
    ASSERT_TRUE(test::waitFor([&] { return !view.model().writing; }, 20000));
    // The error is read through the optional in the loop below, so the test must stop here if
    // there is none.
    ASSERT_TRUE(view.model().writeError);
    EXPECT_EQ(view.model().video.script, "My own words.");
    EXPECT_EQ(field(view, "Title")->text(), "");
    bool shownError = false;
    for (auto* label : view.findChildren<QLabel*>()) {
        // The label must be visible as well as hold the text, since a hidden label with the right
        // words would tell the person nothing.
        shownError |= label->isVisible() && label->text() == *view.model().writeError;
    }
    EXPECT_TRUE(shownError);
}

TEST(ScriptVideoPages, APageClosedWhileTheWriterWorksIgnoresTheAnswer) {
    ClaudeWriting writer;
    writer.answer(kScript);
    writer.fake.delay(30);
    ToolSession session(ToolID::reelGenerator, nullptr);
    auto shown = page(ToolID::reelGenerator, session);
    type(field(*shown, "Topic"), QStringLiteral("Sleep habits"));
    scriptButton(*shown, "Write Script")->click();
    // Closing too early would test nothing, so the test first makes sure that the writer has
    // really been started.
    ASSERT_TRUE(test::waitFor([&] { return writer.fake.runs() == 1; }, 20000));
    // Closing stops the request and waits for it, well before the fake would answer.
    const auto before = std::chrono::steady_clock::now();
    shown.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    // Events still queued for this thread are delivered now, so an answer sent to the destroyed
    // page would show itself inside this test.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace kestrova::ui::tools
