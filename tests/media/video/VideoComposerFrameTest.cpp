#include "media/video/ComposerFrame.h"

#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>

namespace kestrova::VideoComposer {
namespace {

// An overlay whose answers the test sets; it paints a white bar along the bottom edge
// (measured upwards, as caption positions are) and counts its drawings.
class FakeOverlay : public CompositionOverlay {
public:
    bool content = true;
    bool page = false;
    bool progressBar = false;
    bool hook = false;
    double scale = 1;
    mutable std::atomic<int> draws{0};

    bool hasContent() const override { return content; }
    bool hasPage(double) const override { return page; }
    bool showsProgressBar() const override { return progressBar; }
    bool hasHook() const override { return hook; }
    double zoom(double) const override { return scale; }
    void draw(QPainter& painter, double, QSizeF size) const override {
        ++draws;
        const double up = 4; // the bar's top, 4 px above the bottom edge
        painter.fillRect(QRectF(0, size.height() - up, size.width(), up), Qt::white);
    }
};

// A 40 × 30 picture: red border one pixel wide, blue inside, a green pixel at the centre.
QImage testPicture() {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(1, 1, 38, 28, Qt::blue);
    painter.end();
    image.setPixelColor(20, 15, Qt::green);
    return image;
}

TEST(OverlayImage, ABitmapThatCannotBeMadeIsAnErrorNotAnUndrawnFrame) {
    FakeOverlay overlay;
    overlay.page = true;
    // A row too long for one image: QImage refuses it without allocating.
    EXPECT_THROW(overlayImage(overlay, 1, {600000000, 1}), KestrovaError);
    EXPECT_EQ(overlay.draws, 0);
    EXPECT_THROW(composeFrame(testPicture(), 0, {600000000, 1}, {}, nullptr), KestrovaError);
}

TEST(OverlayImage, SkipsInstantsWithNothingToDraw) {
    FakeOverlay overlay;
    overlay.content = false;
    overlay.page = true;
    EXPECT_FALSE(overlayImage(overlay, 1, {40, 30}));
    EXPECT_EQ(overlay.draws, 0); // no bitmap for an overlay without content

    overlay.content = true;
    overlay.page = false;
    EXPECT_FALSE(overlayImage(overlay, 1, {40, 30}));

    // A hook alone keeps the overlay up to 3.2 s inclusive.
    overlay.hook = true;
    EXPECT_TRUE(overlayImage(overlay, 3.2, {40, 30}));
    EXPECT_FALSE(overlayImage(overlay, 3.2001, {40, 30}));

    overlay.hook = false;
    overlay.progressBar = true;
    EXPECT_TRUE(overlayImage(overlay, 99, {40, 30}));
    overlay.progressBar = false;
    overlay.page = true;
    const auto image = overlayImage(overlay, 99, {40.9, 30.9});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30)); // sides truncated
    EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image->pixelColor(0, 29), QColor(Qt::white)); // bottom stays at the bottom
}

TEST(ComposeFrame, ZoomOfOneThousandthOrLessLeavesThePicture) {
    FakeOverlay overlay;
    overlay.content = false;
    overlay.scale = 1.001;
    const QImage picture = testPicture();
    const QImage out = composeFrame(picture, 0, picture.size(), {}, &overlay);
    EXPECT_EQ(out, picture);
}

TEST(ComposeFrame, ZoomEnlargesAboutTheCentreAndKeepsTheSize) {
    FakeOverlay overlay;
    overlay.content = false;
    overlay.scale = 1.05;
    const QImage out = composeFrame(testPicture(), 0, {40, 30}, {}, &overlay);
    EXPECT_EQ(out.size(), QSize(40, 30));
    // The border is pushed out of the frame; the centre stays where it was.
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 29)}) {
        EXPECT_GT(out.pixelColor(corner).blue(), out.pixelColor(corner).red());
    }
    EXPECT_GT(out.pixelColor(20, 15).green(), 100);
}

TEST(ComposeFrame, FrameFunctionThenCropThenOverlay) {
    FakeOverlay overlay;
    overlay.page = true;
    std::atomic<int> calls{0};
    // The frame function gets the render size and may return a larger picture; the crop
    // keeps the render rectangle from the top-left corner.
    const FrameFunction frame = [&](QImage picture, double t, QSize size) {
        ++calls;
        EXPECT_EQ(t, 2.5);
        EXPECT_EQ(size, QSize(20, 30));
        return picture;
    };
    const QImage out = composeFrame(testPicture(), 2.5, {20, 30}, frame, &overlay);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(out.size(), QSize(20, 30));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(19, 10), QColor(Qt::blue));  // right border cut away
    EXPECT_EQ(out.pixelColor(10, 29), QColor(Qt::white)); // overlay on top
    EXPECT_EQ(overlay.draws, 1);

    // A picture smaller than the render size leaves black where it does not reach.
    const QImage padded = composeFrame(testPicture(), 0, {50, 30}, {}, nullptr);
    EXPECT_EQ(padded.pixelColor(45, 10), QColor(Qt::black));
}

} // namespace
} // namespace kestrova::VideoComposer
