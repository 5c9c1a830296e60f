/*
 * Checks the icon set at three levels: drawings looked up by symbol, the coloured tile of a tool,
 * and the icons of file types. Results are turned into images where pixels matter, so the tests
 * can read alpha or compare whole pictures. The walk over the catalogue and the categories is
 * skipped when a probe symbol has no drawing.
 */
#include "ui/kit/Icons.h"
#include "ui/kit/ToolIcon.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace kestrova;
using namespace kestrova::ui;

namespace {

bool installed() {
    // One well-known symbol stands for the whole set: a null pixmap here counts as icons not
    // installed.
    return !Icons::pixmap("play.fill", 16, Qt::black).isNull();
}

// How many pixels of the image are not transparent.
int drawn(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return count;
}

} // namespace

TEST(Icons, EveryToolAndCategorySymbolHasADrawing) {
    if (!installed()) {
        GTEST_SKIP() << "the icons are not installed";
    }
    for (const ToolInfo& tool : Catalog::everything()) {
        EXPECT_FALSE(Icons::pixmap(tool.symbol, 24, Qt::black).isNull()) << tool.symbol;
    }
    for (ToolCategory category : ToolCategories::allCases) {
        EXPECT_FALSE(Icons::pixmap(ToolCategories::symbol(category), 24, Qt::black).isNull());
    }
}

TEST(Icons, UnknownSymbolsGiveEmptyImagesNotErrors) {
    EXPECT_TRUE(Icons::fileName("no.such.symbol").empty());
    EXPECT_TRUE(Icons::pixmap("no.such.symbol", 24, Qt::black).isNull());
    EXPECT_TRUE(Icons::icon("no.such.symbol", Qt::black).isNull());
    EXPECT_TRUE(Icons::pixmap("play.fill", 0, Qt::black).isNull());
}

TEST(Icons, TileIsFilledInsideItsRoundedCornersOnly) {
    const QImage tile = ToolIcon::render(ToolIDs::info(ToolID::trimVideo), 48).toImage();
    ASSERT_EQ(tile.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0) << "the corner lies outside the rounded square";
    // 72 % of 255 is about 184, so even the weakest part of the fill would pass the bound of 180.
    EXPECT_GT(qAlpha(tile.pixel(24, 2)), 180); // the fill fades to 72 % towards the far corner
    // Of 2304 pixels more than 1843 must have some alpha, which leaves room for the cut corners.
    EXPECT_GT(drawn(tile), 48 * 48 * 8 / 10);
}

// Files show their type's icon, not one blank page for every kind.
TEST(Icons, FilesShowTheirTypesIcon) {
    const auto image = [](const char* path) {
        return Icons::fileIcon(QString::fromLatin1(path), false).pixmap(32, 32).toImage();
    };
    const QImage video = image("/x/clip.mp4");
    const QImage sound = image("/x/song.mp3");
    const QImage picture = image("/x/photo.jpg");
    const QImage text = image("/x/talk.srt");
    for (const QImage& shown : {video, sound, picture, text}) {
        ASSERT_FALSE(shown.isNull());
    }
    EXPECT_NE(video, sound);
    EXPECT_NE(video, picture);
    EXPECT_NE(sound, text);
}
