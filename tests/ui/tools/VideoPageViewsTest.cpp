// The video pages as widgets: what they show once their files' facts arrive, and how their
// controls reach the page models.
#include "../../media/MediaFixtures.h"
#include "ui/tools/CompressToSizeView.h"
#include "ui/tools/ConvertToMP4View.h"
#include "ui/tools/Pages.h"
#include "ui/tools/TrimVideoView.h"
#include "ui/tools/VideoPreview.h"
#include "ui/tools/VideoRangeEditor.h"
#include "ui/tools/VideoToGIFView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Pumps the event loop until `done` holds or ten seconds pass. The 10 ms cap on each round lets
// the clock be checked even while events keep coming. The condition is asked once more at the end,
// so one that came true in the last round still counts.
template <typename Predicate> bool waitForPage(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The frame's run button: the push button showing `title`.
QPushButton* runButton(QWidget& page, const QString& title) {
    // The text must match exactly, so a run button whose title has moved on with the target or the
    // file count gives null; the tests check for that.
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

class VideoPageViews : public ::testing::Test {
protected:
    // Hands out the store's own session by reference. A page keeps working on the same object, so
    // a later `setFiles` on it is how a test changes the list under an open page.
    ToolSession& session(ToolID tool, std::vector<fs::path> files) {
        ToolSession& chosen = store.session(tool);
        chosen.setFiles(std::move(files));
        return chosen;
    }
    // Declared before the store, which takes its history path from it. Members are destroyed in
    // reverse, so the store goes before its folder does.
    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
};

TEST_F(VideoPageViews, EveryVideoToolHasItsPage) {
    for (const ToolID tool : {ToolID::trimVideo, ToolID::compressVideo, ToolID::compressToSize,
                              ToolID::videoToGIF, ToolID::convertToMP4, ToolID::removeAudio}) {
        EXPECT_TRUE(hasToolPage(tool)) << int(tool);
    }
}

TEST_F(VideoPageViews, TrimSelectsTheWholeVideoAndFollowsTheFileList) {
    ToolSession& files = session(ToolID::trimVideo, {test::media::clip()});
    TrimVideoView page(ToolIDs::info(ToolID::trimVideo), files);
    page.show();
    // The page can run only once the file's facts are in, and these arrive through the event loop.
    ASSERT_TRUE(waitForPage([&] { return page.model().canRun(); }));
    // The clip lasts about two seconds; the tolerance covers a container length that is not
    // exactly 2. The editor's end is compared exactly because it has to be the model's value, not
    // another reading.
    EXPECT_NEAR(page.model().end, 2, 0.05);
    EXPECT_EQ(page.editor().end(), page.model().end);
    QPushButton* run = runButton(page, QStringLiteral("Trim Video"));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(page.model().note(), QString("Saves a 0:02 clip"));
    page.exactToggle().setChecked(true);
    EXPECT_TRUE(page.model().exact);

    // No events are processed between this call and the checks, so the page must follow the list
    // within `setFiles` itself. The `run` pointer is used again too, so the button has to be
    // disabled in place, not replaced.
    files.setFiles({});
    EXPECT_FALSE(page.model().canRun());
    EXPECT_EQ(page.model().end, 0);
    EXPECT_FALSE(run->isEnabled());
    page.hide();
}

TEST_F(VideoPageViews, GIFStartsWithTheFirstFiveSecondsAtMost) {
    ToolSession& files = session(ToolID::videoToGIF, {test::media::clip()});
    VideoToGIFView page(ToolIDs::info(ToolID::videoToGIF), files);
    // Before the facts arrive the selection is empty, and the note counts zero frames.
    EXPECT_EQ(page.model().note(), QString::fromUtf8("0 frames · 0.0 s"));
    page.show();
    ASSERT_TRUE(waitForPage([&] { return page.model().canRun(); }));
    // The clip is shorter than five seconds, so the selection ends where the clip does.
    EXPECT_NEAR(page.model().end, 2, 0.05);
    // 30 frames over 2 seconds is 15 a second. The first nine characters are just "30 frames",
    // which leaves out the length, as that may be slightly off 2.
    EXPECT_EQ(page.model().note().left(9), QString::fromUtf8("30 frames"));
}

// The range pages' preview reads the first file while the page shows and ignores the list
// while it is hidden.
TEST_F(VideoPageViews, RangePagesPreviewTheFirstFileOnlyWhileShown) {
    for (const ToolID tool : {ToolID::trimVideo, ToolID::videoToGIF}) {
        SCOPED_TRACE(int(tool));
        ToolSession& files = session(tool, {test::media::clip()});
        // The page has no parent widget, so the pointer owns it. It comes back as a plain QWidget,
        // and the preview is therefore looked up by type among its children.
        std::unique_ptr<QWidget> page(makeToolPage(ToolIDs::info(tool), files, nullptr));
        auto* preview = page->findChild<VideoPreview*>();
        ASSERT_TRUE(preview);
        EXPECT_FALSE(preview->url()) << "nothing is read before the page shows";

        page->show();
        EXPECT_EQ(preview->url(), test::media::clip());
        // Both files are readable, so the order of the list alone decides which is previewed.
        files.setFiles({test::media::silentClip(), test::media::clip()});
        EXPECT_EQ(preview->url(), test::media::silentClip());

        page->hide();
        files.setFiles({test::media::clip()});
        EXPECT_EQ(preview->url(), test::media::silentClip());
        page->show();
        EXPECT_EQ(preview->url(), test::media::clip());
        page->hide();
    }
}

TEST_F(VideoPageViews, CompressToSizePresetsAndTypedTargets) {
    ToolSession& files = session(ToolID::compressToSize, {test::media::clip()});
    CompressToSizeView page(ToolIDs::info(ToolID::compressToSize), files);
    // The page is not shown in this test; here the facts arrive without that.
    ASSERT_TRUE(waitForPage([&] { return page.model().info.has_value(); }));
    EXPECT_EQ(page.planText(), QString("This video is already under 10 MB."));
    // The preset at index 3 stands for 25 MB. Model, field and run button title all have to follow
    // the click.
    page.presetButton(3).click();
    EXPECT_EQ(page.model().targetMB, 25);
    EXPECT_EQ(page.targetField().text(), QString("25"));
    ASSERT_TRUE(runButton(page, QStringLiteral("Compress to 25 MB")));

    // `setText` does not emit `editingFinished`, so the test emits it as Enter or leaving the
    // field would. At 0.1 MB the clip no longer fits the target, and a plan replaces the "already
    // under" line.
    page.targetField().setText(QStringLiteral("0.1"));
    emit page.targetField().editingFinished();
    EXPECT_EQ(page.model().targetMB, 0.1);
    EXPECT_TRUE(page.planText().startsWith(QStringLiteral("Plan: ")));
    page.targetField().setText(QStringLiteral("ten"));
    emit page.targetField().editingFinished();
    EXPECT_EQ(page.model().targetMB, 0.1) << "text that is not a number changes nothing";
    // The field goes back to the last target that was accepted, so it never disagrees with the
    // model.
    EXPECT_EQ(page.targetField().text(), QString("0.1"));

    files.setFiles({});
    ASSERT_TRUE(waitForPage([&] { return !page.model().info; }));
    EXPECT_TRUE(page.planText().isEmpty());
}

TEST_F(VideoPageViews, ConvertNamesWhatKestrovaCannotRead) {
    const fs::path fake = scratch / "movie.mkv";
    // Plain text under a video's extension: the name looks right, and only reading the file shows
    // that it isn't a video.
    test::writeFile(fake, "not a video");
    ToolSession& files = session(ToolID::convertToMP4, {test::media::clip(), fake});
    ConvertToMP4View page(ToolIDs::info(ToolID::convertToMP4), files);
    ASSERT_TRUE(waitForPage([&] { return !page.model().unreadable.empty(); }));
    EXPECT_EQ(page.model().unreadable, Files{fake});
    // The words "(found)" mean that this test needs ffmpeg on the machine it runs on.
    EXPECT_EQ(page.labelText(), QString("1 file(s) need ffmpeg (found), e.g. movie.mkv."));
    // The unreadable file still counts for the run, so the title says 2 and not 1.
    EXPECT_TRUE(runButton(page, QStringLiteral("Convert 2 Files")));
}

} // namespace
} // namespace kestrova::ui::tools
