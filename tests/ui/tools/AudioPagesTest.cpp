// The audio pages as the shell builds them, shown offscreen without an audio device.
#include "ui/kit/TimeField.h"
#include "ui/tools/AudioCutterView.h"
#include "ui/tools/CompressAudioView.h"
#include "ui/tools/Pages.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

// Handles events until `done` holds or `ms` passes, since no application loop runs in these tests
// to deliver results. A timeout is not a failure by itself: the condition is checked once more and
// returned, and callers assert on it.
bool waitForAudio(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Matches the exact shown text and gives null when no button has it, so the caller asserts before
// use.
QPushButton* audioButton(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

TEST(AudioPages, EveryAudioToolHasItsPage) {
    for (const ToolID id : {ToolID::convertAudio, ToolID::extractAudio, ToolID::cutAudio,
                            ToolID::boostVolume, ToolID::compressAudio}) {
        SCOPED_TRACE(std::string(ToolIDs::rawValue(id)));
        ToolSession session(id, nullptr);
        session.setFiles({test::media::toneWav(), test::media::clip()});
        // Declared after the session, so the page is destroyed first and the session it was given
        // outlives it.
        std::unique_ptr<QWidget> page(makeToolPage(ToolIDs::info(id), session, nullptr));
        ASSERT_TRUE(page);
        page->resize(900, 700);
        page->show();
        QCoreApplication::processEvents();
    }
}

TEST(AudioPages, CutterShowsTheWholeFileOnceReadThenFollowsTheFileList) {
    const ToolInfo& tool = ToolIDs::info(ToolID::cutAudio);
    ToolSession session(tool.id, nullptr);
    session.setFiles({test::media::toneWav()});
    AudioCutterView page(tool, session);
    page.resize(900, 700);
    page.show();
    QPushButton* run = audioButton(page, "Cut Audio");
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->isEnabled()); // nothing read yet
    ASSERT_TRUE(waitForAudio([&] { return page.model().duration > 0; }));
    EXPECT_NEAR(page.model().end, 1, 0.05);
    EXPECT_TRUE(run->isEnabled());
    bool noted = false;
    for (auto* label : page.findChildren<QLabel*>()) {
        noted = noted || label->text() == "Saves 0:01.0";
    }
    EXPECT_TRUE(noted);

    // The playhead moving (20 times a second while playing) leaves a half-typed time alone.
    auto* startField = page.findChildren<TimeField*>().front();
    // The first TimeField found is taken as Start. "0." is a half-typed number that reformatting
    // would change, and the signal is emitted by hand because nothing is playing here.
    startField->editor()->setText("0.");
    emit page.preview().changed();
    EXPECT_EQ(startField->editor()->text(), "0.");

    session.setFiles({test::media::clip()});
    // No events are handled between the switch and this check, so the old duration has to go
    // within setFiles itself. If it lingered, the wait below would end at once on the tone's
    // value.
    EXPECT_EQ(page.model().duration, 0); // reading the new file
    EXPECT_FALSE(run->isEnabled());
    ASSERT_TRUE(waitForAudio([&] { return page.model().duration > 0; }));
    EXPECT_NEAR(page.model().end, 2, 0.1);
    page.hide(); // stops any playback
    EXPECT_FALSE(page.preview().isPlaying());
}

TEST(AudioPages, CompressMeasuresOnlyNewFilesForTheEstimate) {
    const ToolInfo& tool = ToolIDs::info(ToolID::compressAudio);
    ToolSession session(tool.id, nullptr);
    session.setFiles({test::media::toneWav()});
    CompressAudioView page(tool, session);
    page.show();
    ASSERT_TRUE(waitForAudio([&] { return page.model().durations.size() == 1; }));
    EXPECT_TRUE(page.model().note(session.files())->startsWith("About "));
    // The tone is listed again and its entry stays, so the map grows from one to two once the clip
    // is measured.
    session.setFiles({test::media::toneWav(), test::media::clip()});
    ASSERT_TRUE(waitForAudio([&] { return page.model().durations.size() == 2; }));
    EXPECT_NEAR(page.model().durations.at(test::media::clip()), 2, 0.1);
}

} // namespace
} // namespace kestrova::ui::tools
