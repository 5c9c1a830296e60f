/*
 * Drives the theme picker and the image list picker through their child widgets and records their
 * signals with spies. A press is reported before click() returns, so those checks need no waiting,
 * while thumbnails arrive later and are waited for through thumbnailShown. The picture test is one
 * sequence: later steps rely on the cache filled by the first picker and on the file being saved
 * again.
 */
#include "ui/tools/MediaPickers.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::ui::tools;

namespace {

// Takes the first button whose accessible name or visible text matches, so it also finds buttons
// without text. Returns null when none does.
QPushButton* buttonNamed(QWidget& owner, const QString& name) {
    for (auto* button : owner.findChildren<QPushButton*>()) {
        if (button->accessibleName() == name || button->text() == name) {
            return button;
        }
    }
    return nullptr;
}

// Ids of the themes whose button carries a true "ringed" property, in the order of
// VideoTheme::all(). Expects a button for each theme, named by its id; a button without the
// property counts as not ringed.
std::vector<std::string> ringed(QWidget& picker) {
    std::vector<std::string> names;
    for (const auto& theme : captions::VideoTheme::all()) {
        if (buttonNamed(picker, QString::fromStdString(theme.id))->property("ringed").toBool()) {
            names.push_back(theme.id);
        }
    }
    return names;
}

} // namespace

TEST(ThemePicker, RingsOnlyTheBoundThemeAndReportsAPress) {
    const auto& all = captions::VideoTheme::all();
    ThemePicker picker;
    picker.setTheme(all[1]);
    EXPECT_EQ(ringed(picker), std::vector<std::string>{"Ocean"});

    // Attached after setTheme, so the count covers the press alone.
    QSignalSpy spy(&picker, &ThemePicker::chosen);
    buttonNamed(picker, QStringLiteral("Forest"))->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.front().front().value<captions::VideoTheme>().id, "Forest");
    EXPECT_EQ(ringed(picker), std::vector<std::string>{"Forest"});

    // Same name, other colours: not one of the six.
    auto altered = all[1];
    // The id stays "Ocean" and one colour differs, so a picker that matched by id alone would
    // still ring it.
    altered.colors.front() = Qt::red;
    picker.setTheme(altered);
    EXPECT_TRUE(ringed(picker).empty());
}

// Which places show a thumbnail, in order.
std::vector<bool> thumbnailsShown(ImageListPicker& picker) {
    std::vector<bool> shown;
    for (auto* label : picker.findChildren<QLabel*>()) {
        // A tooltip is what tells a thumbnail's label from the picker's other labels.
        if (!label->toolTip().isEmpty()) {
            shown.push_back(!label->pixmap().isNull());
        }
    }
    return shown;
}

// Thumbnails are decoded off the GUI thread, keep their places, and come back at once from
// the cache until the picture is saved again.
TEST(ImageListPicker, ThumbnailsKeepTheirPlacesAndRemoveClearsAll) {
    test::ScratchDir folder;
    const auto good = folder.path() / "cover.png";
    const QString goodName = QString::fromStdString(good.string());
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(goodName);
    const auto broken = folder.path() / "broken.jpg";
    test::writeFile(broken, "not a picture");

    ImageListPicker picker(QStringLiteral("Backgrounds"), true);
    // The picker itself is not shown here, so isVisible() would be false for both buttons;
    // isVisibleTo asks whether they would appear with it.
    EXPECT_EQ(buttonNamed(picker, QStringLiteral("Choose…"))->isVisibleTo(&picker), true);
    EXPECT_FALSE(buttonNamed(picker, QStringLiteral("Remove"))->isVisibleTo(&picker));

    // Must listen before setImages, or an early thumbnail could be missed and the wait would time
    // out.
    QSignalSpy shown(&picker, &ImageListPicker::thumbnailShown);
    // The unreadable file sits between two uses of the good one, so a result put in the wrong
    // place would show: the expected end is true, false, true.
    picker.setImages({good, broken, good});
    EXPECT_EQ(thumbnailsShown(picker), (std::vector<bool>{false, false, false}))
        << "nothing is decoded on the GUI thread";
    ASSERT_TRUE(shown.wait(10'000));
    EXPECT_EQ(thumbnailsShown(picker), (std::vector<bool>{true, false, true}));
    ASSERT_NE(buttonNamed(picker, QStringLiteral("Change…")), nullptr);

    ImageListPicker again(QStringLiteral("Backgrounds"), true);
    again.setImages({good});
    EXPECT_EQ(thumbnailsShown(again), std::vector<bool>{true}) << "from the cache";

    // Saved again: a new thumbnail, not the cached one.
    picture.fill(Qt::blue);
    picture.save(goodName);
    QFile(goodName).setFileTime(QDateTime::currentDateTime().addSecs(5),
                                QFileDevice::FileModificationTime);
    QSignalSpy shownAgain(&again, &ImageListPicker::thumbnailShown);
    again.setImages({good});
    // The old red thumbnail must not stand in while the new one is decoded.
    EXPECT_EQ(thumbnailsShown(again), std::vector<bool>{false});
    ASSERT_TRUE(shownAgain.wait(10'000));
    const QImage face = again.findChildren<QLabel*>().back()->pixmap().toImage();
    // The picture is one solid colour, so its centre pixel is enough to tell the new blue from the
    // cached red.
    EXPECT_EQ(QColor(face.pixel(face.width() / 2, face.height() / 2)), QColor(Qt::blue));

    QSignalSpy spy(&picker, &ImageListPicker::chosen);
    buttonNamed(picker, QStringLiteral("Remove"))->click();
    ASSERT_EQ(spy.count(), 1);
    // Removing is reported through the same signal as choosing, with an empty list.
    EXPECT_TRUE(spy.front().front().value<std::vector<std::filesystem::path>>().empty());
}
