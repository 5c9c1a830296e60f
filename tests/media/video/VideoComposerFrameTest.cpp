#include "media/video/ComposerFrame.h"

#include "core/KestrovaError.h"
#include "media/VideoFrames.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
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

// An overlay of single opaque pixels.
class DotsOverlay : public CompositionOverlay {
public:
    std::vector<QPoint> dots;
    bool hasContent() const override { return true; }
    bool hasPage(double) const override { return true; }
    bool showsProgressBar() const override { return false; }
    bool hasHook() const override { return false; }
    double zoom(double) const override { return 1; }
    void draw(QPainter& painter, double, QSizeF) const override {
        for (const QPoint dot : dots) {
            painter.fillRect(QRect(dot, QSize(1, 1)), Qt::white);
        }
    }
};

TEST(OverlayCache, CutsTheLayerToTheDrawnPixels) {
    // A width that is no multiple of the eight pixels scanned at once, dots on either side
    // of each block edge, and a canvas reused from one drawing to the next.
    struct Case {
        std::vector<QPoint> dots;
        QRect expected;
    };
    const std::vector<Case> cases{{{{0, 0}}, {0, 0, 1, 1}},
                                  {{{44, 29}}, {44, 29, 1, 1}},
                                  {{{7, 3}, {8, 5}}, {7, 3, 2, 3}},
                                  {{{9, 2}, {36, 2}, {23, 9}}, {9, 2, 28, 8}},
                                  {{{15, 1}, {40, 4}, {16, 6}}, {15, 1, 26, 6}},
                                  {{}, {}}};
    OverlayCache cache;
    for (const Case& c : cases) {
        DotsOverlay overlay;
        overlay.dots = c.dots;
        const auto layer = cache.layer(overlay, 0, {45, 30});
        ASSERT_EQ(layer.has_value(), !c.expected.isEmpty());
        if (layer) {
            EXPECT_EQ(QRect(layer->at, layer->image.size()), c.expected);
        }
    }
}

// A caption as the burn-in draws one: a translucent dark box with antialiased white text and
// a coloured mark, at fractional places so its edges fall on odd pixels, running off the
// right and bottom edges so the last (partly covered) chroma samples are drawn too.
class CaptionLikeOverlay : public CompositionOverlay {
public:
    bool hasContent() const override { return true; }
    bool hasPage(double) const override { return true; }
    bool showsProgressBar() const override { return false; }
    bool hasHook() const override { return false; }
    double zoom(double) const override { return 1; }
    std::string pictureKey(double, QSizeF) const override { return "one page"; }
    void draw(QPainter& painter, double, QSizeF size) const override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(size.width() * 0.3 + 0.5, size.height() * 0.7 + 0.3, size.width(),
                         size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(box, 9, 9);
        painter.setBrush(QColor(255, 40, 90, 200));
        painter.drawEllipse(
            QRectF(box.left() + 3.3, box.top() + 2.7, size.height() * 0.12, size.height() * 0.09));
        QFont font;
        font.setPixelSize(std::max(8, int(size.height() / 9)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box.topLeft() + QPointF(size.height() * 0.14, size.height() * 0.12),
                         "Burned in");
    }
};

// The luma-pixel rectangle holding every sample of the three planes that differs between
// two 4:2:0 frames of one size; a chroma sample stands for the 2 × 2 pixels it covers.
QRect changedArea(const media::RawFrame& a, const media::RawFrame& b) {
    QRect changed;
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int width = (a.width() + shift) >> shift;
        const int height = (a.height() + shift) >> shift;
        const auto p = a.plane(plane);
        const auto q = b.plane(plane);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (p.data[y * p.stride + x] != q.data[y * q.stride + x]) {
                    changed |= QRect(x << shift, y << shift, 1 << shift, 1 << shift);
                }
            }
        }
    }
    return changed & QRect(0, 0, a.width(), a.height());
}

// Over `box`, the largest and the mean difference of any colour channel between the means
// of `side` × `side` blocks of two pictures.
std::pair<int, double> blockDifference(const QImage& a, const QImage& b, QRect box, int side) {
    int most = 0;
    double sum = 0;
    int count = 0;
    for (int top = box.top(); top <= box.bottom(); top += side) {
        for (int left = box.left(); left <= box.right(); left += side) {
            const QRect block = QRect(left, top, side, side) & box;
            for (const int shift : {16, 8, 0}) { // red, green, blue
                int difference = 0;
                for (int y = block.top(); y <= block.bottom(); ++y) {
                    for (int x = block.left(); x <= block.right(); ++x) {
                        difference += int((a.pixel(x, y) >> shift) & 0xff) -
                                      int((b.pixel(x, y) >> shift) & 0xff);
                    }
                }
                const double mean = std::abs(difference) / double(block.width() * block.height());
                most = std::max(most, int(std::lround(mean)));
                sum += mean;
                ++count;
            }
        }
    }
    return {most, count ? sum / count : 0};
}

// A BT.709 studio-range 1080p clip whose colours are muted so it decodes inside the RGB range:
// a clipped colour blends differently in RGB, as it would in any player.
const std::string kMutedBt709 = "muted-bt709-1080p.mp4";
const std::vector<std::string> kMutedBt709Args{"-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc2=size=1920x1080:rate=10:duration=0.2",
                                               "-vf",
                                               "hue=s=0.6",
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "ultrafast",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-colorspace",
                                               "bt709",
                                               "-color_primaries",
                                               "bt709",
                                               "-color_trc",
                                               "bt709",
                                               "-color_range",
                                               "tv"};

// That clip, and a BT.601 one of odd size, so the last chroma column and row each cover a
// single pixel; its colours are muted too.
struct RawSourceCase {
    std::string name;
    std::vector<std::string> args;
    // Small pictures have more colour edges per block: the text and mark keep to their size.
    int largestBlockDifference;
};

TEST(ComposeRawFrame, BlendsInYuvAsTheRgbPathDrawsAndTouchesNothingElse) {
    const std::vector<RawSourceCase> cases{
        {kMutedBt709, kMutedBt709Args, 6},
        {"muted-bt601-641x361.mkv",
         {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=0.2", "-vf",
          "scale=641:361,hue=s=0.6,format=yuv420p", "-c:v", "ffv1", "-colorspace", "smpte170m",
          "-color_range", "tv"},
         20}};
    for (const RawSourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        media::VideoDecoder source(test::fixture(c.name, c.args),
                                   {.format = QImage::Format_ARGB32_Premultiplied});
        const auto raw = source.rawFrameAt(0.1);
        ASSERT_TRUE(raw);
        const QImage picture = source.frameAt(0.1)->image;
        const QSize size(raw->width(), raw->height());
        const CaptionLikeOverlay overlay;
        ASSERT_TRUE(canComposeRaw(*raw, 0.1, size, overlay));

        OverlayCache cache;
        media::FrameBlender blender;
        const media::RawFrame blended = composeRawFrame(*raw, 0.1, size, overlay, cache, blender);
        const QImage drawn = composeFrame(picture, 0.1, size, {}, &overlay, &cache);
        const auto layer = cache.layer(overlay, 0.1, size);
        ASSERT_TRUE(layer);

        // Only samples under the caption's box, widened to even edges, change.
        const QRect box = QRect(layer->at, layer->image.size()) & QRect(QPoint(), size);
        const QRect even(QPoint(box.left() & ~1, box.top() & ~1),
                         QPoint(std::min(size.width(), (box.right() + 2) & ~1) - 1,
                                std::min(size.height(), (box.bottom() + 2) & ~1) - 1));
        const QRect changed = changedArea(*raw, blended);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE(even.contains(changed)) << changed.x() << "," << changed.y() << " "
                                            << changed.width() << "x" << changed.height();
        // The decoded frame, which later frames are predicted from, is left as it was.
        EXPECT_EQ(source.picture(*raw), picture);

        // Chroma is shared by 2 × 2 pixels and interpolated when read back, so single pixels
        // at sharp colour edges differ; block means do not, unless a colour is wrong.
        const QImage yuv = source.picture(blended);
        EXPECT_LT(blockDifference(yuv, drawn, even, 2).second, 1.0);
        EXPECT_LE(blockDifference(yuv, drawn, even, 8).first, c.largestBlockDifference);
    }
}

TEST(ComposeRawFrame, FramesItCannotDrawGoThroughRgb) {
    const auto clip = test::fixture(
        "raw-320x240.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=0.2",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    media::VideoDecoder source(clip, {});
    const auto raw = source.rawFrameAt(0);
    ASSERT_TRUE(raw);
    CaptionLikeOverlay overlay;
    EXPECT_TRUE(canComposeRaw(*raw, 0, {320, 240}, overlay));
    EXPECT_FALSE(canComposeRaw(*raw, 0, {240, 320}, overlay)); // another render size
    FakeOverlay zooming;
    zooming.scale = 1.05;
    EXPECT_FALSE(canComposeRaw(*raw, 0, {320, 240}, zooming));

    // With nothing drawn at that instant the frame passes on untouched.
    FakeOverlay empty;
    OverlayCache cache;
    media::FrameBlender blender;
    EXPECT_TRUE(
        changedArea(*raw, composeRawFrame(*raw, 0, {320, 240}, empty, cache, blender)).isEmpty());
}

// `frame`, a 4:2:0 studio-range BT.709 frame, as the RGB picture a player shows.
QImage shown(const media::RawFrame& frame) {
    media::YuvPicture picture;
    picture.width = frame.width();
    picture.height = frame.height();
    for (int i = 0; i < 3; ++i) {
        picture.planes[i] = frame.plane(i);
    }
    picture.matrix = media::YuvPicture::Matrix::bt709;
    return media::yuvToImage(picture);
}

TEST(ComposeWindowFrame, CutsAndScalesInYuvAsTheRgbPathDraws) {
    const auto clip = test::fixture(kMutedBt709, kMutedBt709Args);
    media::VideoDecoder source(clip, {.format = QImage::Format_ARGB32_Premultiplied});
    const auto raw = source.rawFrameAt(0.1);
    ASSERT_TRUE(raw);
    const QImage picture = source.frameAt(0.1)->image;
    const QSize size(1080, 1920);
    ASSERT_TRUE(media::FrameCropper::canCrop(*raw, size));
    // Windows at even and odd pixels (chroma is shared by 2 × 2 of them), with and without
    // a punch-in.
    struct Case {
        QRectF window;
        double zoom;
    };
    for (const Case& c : {Case{{600, 0, 607.5, 1080}, 1}, Case{{301.3, 1, 607.5, 1079}, 1},
                          Case{{1000.6, 0, 607.5, 1080}, 1.2}}) {
        SCOPED_TRACE(c.window.x());
        const FrameWindow window = [&c](double) { return c.window; };
        FakeOverlay overlay;
        overlay.page = true;
        overlay.scale = c.zoom;
        OverlayCache cache;
        media::FrameCropper cropper;
        media::FrameBlender blender;
        const media::RawFrame made =
            composeWindowFrame(*raw, window, 0.1, size, &overlay, cache, cropper, blender);
        ASSERT_EQ(made.width(), size.width());
        ASSERT_EQ(made.height(), size.height());
        const QImage drawn =
            composeFrame(picture, 0.1, size, windowFunction(window), &overlay, &cache);
        const auto [most, mean] = blockDifference(shown(made), drawn, QRect(QPoint(), size), 8);
        // Bicubic YUV and smooth RGB scaling differ a little at sharp edges; a window off
        // by a pixel, or chroma off by one, differs three times as much.
        EXPECT_LT(mean, 1.0);
        EXPECT_LE(most, 28);
    }
}

TEST(ComposeWindowFrame, OnlyStudioRangeFramesOfTheResultsMatrixAreCut) {
    const auto bt601 = test::fixture(
        "raw-320x240.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=0.2",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const auto full =
        test::fixture("full-range-1280x720.mp4",
                      {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=10:duration=0.2", "-c:v",
                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuvj420p"});
    media::VideoDecoder small(bt601, {});
    media::VideoDecoder wide(full, {});
    const auto a = small.rawFrameAt(0);
    const auto b = wide.rawFrameAt(0);
    ASSERT_TRUE(a && b);
    // Untagged 240 lines are read as BT.601, a 1280-line result as BT.709.
    EXPECT_TRUE(media::FrameCropper::canCrop(*a, {180, 320}));
    EXPECT_FALSE(media::FrameCropper::canCrop(*a, {720, 1280}));
    EXPECT_FALSE(media::FrameCropper::canCrop(*b, {720, 1280}));
}

} // namespace
} // namespace kestrova::VideoComposer
