#include "ui/tools/MediaPickers.h"

#include "TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::ui::tools;

namespace {

QPushButton* buttonNamed(QWidget& owner, const QString& name) {
    for (auto* button : owner.findChildren<QPushButton*>()) {
        if (button->accessibleName() == name || button->text() == name) {
            return button;
        }
    }
    return nullptr;
}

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

    QSignalSpy spy(&picker, &ThemePicker::chosen);
    buttonNamed(picker, QStringLiteral("Forest"))->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.front().front().value<captions::VideoTheme>().id, "Forest");
    EXPECT_EQ(ringed(picker), std::vector<std::string>{"Forest"});

    // Same name, other colours: not one of the six.
    auto altered = all[1];
    altered.colors.front() = Qt::red;
    picker.setTheme(altered);
    EXPECT_TRUE(ringed(picker).empty());
}

TEST(ImageListPicker, ThumbnailsKeepTheirPlacesAndRemoveClearsAll) {
    test::ScratchDir folder;
    const auto good = folder.path() / "cover.png";
    QImage(300, 200, QImage::Format_RGB32).save(QString::fromStdString(good.string()));
    const auto broken = folder.path() / "broken.jpg";
    test::writeFile(broken, "not a picture");

    ImageListPicker picker(QStringLiteral("Backgrounds"), true);
    EXPECT_EQ(buttonNamed(picker, QStringLiteral("Choose…"))->isVisibleTo(&picker), true);
    EXPECT_FALSE(buttonNamed(picker, QStringLiteral("Remove"))->isVisibleTo(&picker));

    picker.setImages({good, broken, good});
    std::vector<bool> shown;
    for (auto* label : picker.findChildren<QLabel*>()) {
        if (!label->toolTip().isEmpty()) {
            shown.push_back(!label->pixmap().isNull());
        }
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
    ASSERT_NE(buttonNamed(picker, QStringLiteral("Change…")), nullptr);

    QSignalSpy spy(&picker, &ImageListPicker::chosen);
    buttonNamed(picker, QStringLiteral("Remove"))->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.front().front().value<std::vector<std::filesystem::path>>().empty());
}
