/*
 * Builds the real photo pages on sessions from a store and finds their buttons, boxes and labels
 * as child widgets. Files go into the session, and the page is expected to follow them both when
 * built and while shown. Each store keeps its history in a scratch folder, so the tests leave the
 * user's own history alone.
 */
#include "PhotoPageSupport.h"
#include "TestSupport.h"
#include "ui/tools/ImageBatchView.h"
#include "ui/tools/Pages.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Finds the first push button with exactly this text, or null. A changed title therefore makes the
// lookup itself fail, which is how the tests check titles.
QPushButton* photoButton(QWidget& page, const QString& title) {
    for (auto* button : page.findChildren<QPushButton*>()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

TEST(PhotoPages, EveryPhotoToolHasAPageThatFollowsItsFiles) {
    test::ScratchDir dir;
    const fs::path a = test::solidPicture(dir / "a.png", {40, 30}, Qt::red);
    const fs::path b = test::solidPicture(dir / "b.png", {40, 30}, Qt::blue);
    // Titles with one file and with two. The passport page keeps the same title, while the others
    // count their files.
    const struct {
        ToolID tool;
        const char* oneFile;
        const char* twoFiles;
    } cases[] = {
        {ToolID::heicToJPG, "Convert to JPG", "Convert 2 Photos"},
        {ToolID::convertImage, "Convert to JPG", "Convert 2 Images"},
        {ToolID::compressImage, "Compress Image", "Compress 2 Images"},
        {ToolID::resizeImage, "Resize Image", "Resize 2 Images"},
        {ToolID::removeBackground, "Remove Background", "Remove from 2 Photos"},
        {ToolID::passportPhoto, "Save Passport Photo", "Save Passport Photo"},
    };
    AppStore store(dir / "history.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oneFile);
        const ToolInfo& tool = ToolIDs::info(c.tool);
        ToolSession& session = store.session(c.tool);
        session.setFiles({a});
        // Owned by the loop body, so each page is gone before the next is built and before the
        // store that owns its session.
        std::unique_ptr<QWidget> page(makeToolPage(tool, session, nullptr));
        ASSERT_TRUE(page);
        page->show();
        EXPECT_TRUE(photoButton(*page, c.oneFile));
        // Changed while the page is open: the title has to follow without the page being built
        // again.
        session.setFiles({a, b});
        EXPECT_TRUE(photoButton(*page, c.twoFiles));
    }
}

TEST(PhotoPages, CompressStartsOverEachTimeItIsShown) {
    test::ScratchDir dir;
    AppStore store(dir / "history.json");
    const ToolInfo& tool = ToolIDs::info(ToolID::compressImage);
    ImageBatchView page(tool, store.session(tool.id));
    page.show();
    // Takes the first combo box on the page, which has to be the format box for the checks below
    // to hold.
    auto* format = page.findChild<QComboBox*>();
    ASSERT_TRUE(format);
    format->setCurrentIndex(2);
    EXPECT_EQ(page.model().format, page.model().formatChoices()[2]);
    page.hide();
    // Showing the page again is what resets it: the format returns to the original one and the
    // quality to 0.70.
    page.show();
    EXPECT_EQ(format->currentText(), "Same as original");
    EXPECT_EQ(page.model().quality, 0.70);
}

TEST(PhotoPages, PassportSaveWaitsForThePortrait) {
    test::ScratchDir dir;
    const fs::path blank = test::solidPicture(dir / "blank.png", {60, 60}, Qt::white);
    AppStore store(dir / "history.json");
    const ToolInfo& tool = ToolIDs::info(ToolID::passportPhoto);
    ToolSession& session = store.session(tool.id);
    session.setFiles({blank});
    std::unique_ptr<QWidget> page(makeToolPage(tool, session, nullptr));
    page->show();
    QPushButton* save = photoButton(*page, "Save Passport Photo");
    ASSERT_TRUE(save);
    // Checked right after the page opens, before the portrait is ready or has failed.
    EXPECT_FALSE(save->isEnabled());
    // No face on a blank picture: the reason shows and Save stays off.
    ASSERT_TRUE(test::waitFor([&] {
        // The labels are looked up anew on each try, as the message appears only once the face
        // search has ended.
        for (auto* label : page->findChildren<QLabel*>()) {
            if (label->text() == "No face found. Use a front-facing photo.") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(save->isEnabled());
}

} // namespace
} // namespace kestrova::ui::tools
