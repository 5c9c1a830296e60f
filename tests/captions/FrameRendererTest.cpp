#include "captions/FrameRenderer.h"

#include "TestSupport.h"
#include "media/video/ClipFrames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::captions {
namespace {

RenderJob smallJob(double seconds) {
    return RenderJob{.size = {96, 160}, .duration = seconds, .theme = VideoTheme::all()[1]};
}

TEST(FrameRendererMath, FrameCountIsWholeFramesAndAtLeastOne) {
    EXPECT_EQ(FrameRenderer::frameCount(0.01, 30), 1);
    EXPECT_EQ(FrameRenderer::frameCount(0, 30), 1);
    EXPECT_EQ(FrameRenderer::frameCount(10, 30), 300);
    EXPECT_EQ(FrameRenderer::frameCount(1.99, 24), 47);
}

TEST(FrameRendererMath, SlideshowPicksFadesAndDrifts) {
    struct Case {
        double t;
        size_t index;
        double progress;
        double fade;
    };
    // Four pictures over 8 s: 2 s each, the next fading in over the last 0.5 s.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1.5, 0, 0.75, 0}, Case{1.75, 0, 0.875, 0.5},
                          Case{1.999, 0, 0.9995, 0.998}, Case{2, 1, 0, 0}, Case{7.9, 3, 0.95, 0}}) {
        SCOPED_TRACE(c.t);
        const auto slide = FrameRenderer::slideAt(4, 8, c.t);
        EXPECT_EQ(slide.index, c.index);
        EXPECT_NEAR(slide.progress, c.progress, 1e-9);
        EXPECT_NEAR(slide.fade, c.fade, 1e-9);
    }
    // Twenty pictures over 1 s: 0.1 s each, so the second half never shows.
    EXPECT_EQ(FrameRenderer::slideAt(20, 1, 29.0 / 30).index, 9u);

    // Even positions drift right, odd ones left, while both grow by 12 %.
    const QSizeF size(1000, 2000);
    const QRectF still = FrameRenderer::driftRect(size, 0, 0);
    EXPECT_EQ(still, QRectF(0, 0, 1000, 2000));
    const QRectF even = FrameRenderer::driftRect(size, 1, 0);
    const QRectF odd = FrameRenderer::driftRect(size, 1, 1);
    EXPECT_NEAR(even.width(), 1120, 1e-9);
    EXPECT_NEAR(even.top(), -120, 1e-9);
    EXPECT_NEAR(even.center().x(), 540, 1e-9);
    EXPECT_NEAR(odd.center().x(), 460, 1e-9);
}

TEST(FrameRendererMath, ScenesAndClipTimes) {
    const std::vector<SceneBackground> scenes{{.start = 1, .end = 4}, {.start = 4, .end = 4.02}};
    EXPECT_EQ(FrameRenderer::sceneAt(scenes, 0.5).index, 0u); // before the first: the first
    EXPECT_EQ(FrameRenderer::sceneAt(scenes, 3.99).index, 0u);
    const auto last = FrameRenderer::sceneAt(scenes, 4.05);
    EXPECT_EQ(last.index, 1u);
    EXPECT_NEAR(last.local, 0.05, 1e-9);
    EXPECT_NEAR(last.span, 0.1, 1e-9); // the shortest span

    struct Case {
        double local, span, clip, expected;
    };
    for (const Case& c : {
             Case{1.5, 2, 3, 1.5},   // a long clip plays in real time
             Case{1.5, 3, 2, 1.0},   // 3 s over 2 s: 2/3 speed
             Case{3, 3, 2, 2.0},     // … ending on the clip's end
             Case{0.8, 1.6, 1, 0.5}, // 1.6 times still slows down
             Case{1.0, 3, 1.5, 0.8}, // 3 s over 1.5 s: 0.8 speed …
             Case{2.5, 3, 1.5, 0.5}, // … looping
         }) {
        SCOPED_TRACE(testing::Message() << c.local << " of " << c.span << " over " << c.clip);
        EXPECT_NEAR(FrameRenderer::clipTime(c.local, c.span, c.clip), c.expected, 1e-9);
    }
}

TEST(FrameRendererMath, LayoutPlacesCoverTitleWaveAndCaptions) {
    QImage cover(10, 10, QImage::Format_ARGB32_Premultiplied);
    RenderJob square{.size = {1080, 1080}, .duration = 1, .theme = VideoTheme::all()[0]};
    square.cover = cover;
    square.title = "Title";
    square.envelope = std::vector<float>{0.5f};
    auto placed = FrameRenderer::place(square);
    ASSERT_TRUE(placed.cover);
    EXPECT_NEAR(placed.cover->top(), 0.44 * 1080, 1e-9); // y-up: its bottom edge
    EXPECT_NEAR(placed.cover->width(), 0.44 * 1080, 1e-9);
    EXPECT_NEAR(placed.titleY, 0.37 * 1080, 1e-9);
    EXPECT_NEAR(placed.waveY, 0.265 * 1080, 1e-9);
    EXPECT_NEAR(placed.captionY, 0.12 * 1080, 1e-9);

    // The ring around the cover shrinks it and lifts it.
    square.waveStyle = WaveStyle::Circle;
    placed = FrameRenderer::place(square);
    EXPECT_FALSE(placed.cover->width() > 0.44 * 1080 * 0.8 + 1e-9);
    EXPECT_NEAR(placed.cover->top(), 0.44 * 1080 + 0.12 * 0.44 * 1080 * 0.8, 1e-9);

    struct Case {
        QSizeF size;
        CaptionPosition position;
        bool wave;
        double fraction;
    };
    for (const Case& c : {
             Case{{1080, 1920}, CaptionPosition::Bottom, false, 0.3},
             Case{{1080, 1920}, CaptionPosition::Middle, false, positionY(CaptionPosition::Middle)},
             Case{{1920, 1080}, CaptionPosition::Bottom, false, positionY(CaptionPosition::Bottom)},
             Case{{1080, 1920}, CaptionPosition::Top, true, 0.24},
         }) {
        RenderJob job{.size = c.size, .duration = 1, .theme = VideoTheme::all()[0]};
        job.look.position = c.position;
        if (c.wave) {
            job.envelope = std::vector<float>{0.5f};
        }
        SCOPED_TRACE(rawValue(c.position));
        EXPECT_NEAR(FrameRenderer::place(job).captionY, c.fraction * c.size.height(), 1e-9);
    }
}

// A slideshow picture and a cover whose top is red and bottom is blue must come out that way
// A long list of picture files: each is read when a frame first shows it, and only while
// few are on screen is one kept, so memory follows the screen and not the list.
TEST(FrameRendererDraw, ASlideshowReadsOnlyThePicturesShownWhenShown) {
    std::vector<SlidePicture> files;
    for (int i = 0; i < 10'000; ++i) {
        files.push_back({"picture" + std::to_string(i) + ".jpg", 120});
    }
    std::vector<std::string> read;
    RenderJob job = smallJob(3);
    job.images = Slideshow(files, [&](const SlidePicture& picture) {
        read.push_back(picture.file.string());
        EXPECT_EQ(picture.maxPixel, 120);
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::green);
        return image;
    });
    QImage frame(96, 160, QImage::Format_ARGB32_Premultiplied);
    const int frames = FrameRenderer::frameCount(job.duration, job.fps);
    for (int i = 0; i < frames; ++i) {
        QPainter painter(&frame);
        FrameRenderer::draw(job, i, painter);
        // Read in order, one slide ahead for the cross-fade, never one twice.
        ASSERT_LE(read.size(), size_t(i) * 30 / frames + 2) << i;
    }
    // 0.1 s a picture at the least: 30 of the 10,000 are shown in 3 s, the 31st fading in.
    EXPECT_EQ(read.size(), 31u);
    EXPECT_EQ(read.front(), "picture0.jpg");
    EXPECT_EQ(read.back(), "picture30.jpg");
    EXPECT_GT(qGreen(frame.pixel(48, 80)), 100);
}

// up, whatever the renderer's own y-up drawing does.
TEST(FrameRendererDraw, PicturesStandUpright) {
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 40, 20, Qt::red);

    RenderJob job = smallJob(2);
    job.images = {picture};
    QImage frame(96, 160, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        FrameRenderer::draw(job, 0, painter);
    }
    EXPECT_GT(qRed(frame.pixel(48, 10)), 150);
    EXPECT_GT(qBlue(frame.pixel(48, 150)), 150);

    job.images = {};
    job.cover = picture;
    {
        QPainter painter(&frame);
        FrameRenderer::draw(job, 0, painter);
    }
    const QRectF cover = *FrameRenderer::place(job).cover; // y-up
    const int top = int(160 - cover.bottom()) + 4;
    const int bottom = int(160 - cover.top()) - 4;
    EXPECT_EQ(frame.pixel(48, top), QColor(Qt::red).rgb());
    EXPECT_EQ(frame.pixel(48, bottom), QColor(Qt::blue).rgb());
}

// Clip scenes show the clip's frame at the scene's clip time: real time, then slowed down.
TEST(FrameRendererDraw, ClipScenesShowTheFrameOfTheirClipTime) {
    const fs::path numbered = test::fixture(
        "numbered-16fps.mp4",
        {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=16:d=3,geq=lum='16+N*4':cb=128:cr=128", "-c:v",
         "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
    RenderJob job{.size = {64, 48}, .fps = 16, .duration = 7.5, .theme = VideoTheme::all()[0]};
    job.scenes = {{.start = 0, .end = 3, .video = std::make_shared<ClipFrames>(numbered, 64)},
                  {.start = 3, .end = 7.5, .video = std::make_shared<ClipFrames>(numbered, 64)}};
    struct Case {
        int frame;
        int clipFrame;
    };
    // 16 = 1 s into the first scene; 80 = 2 s into a 4.5 s scene over 3 s: clip time 4/3 s.
    for (const Case& c : {Case{16, 16}, Case{40, 40}, Case{80, 21}}) {
        SCOPED_TRACE(c.frame);
        QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        FrameRenderer::draw(job, c.frame, painter);
        painter.end();
        EXPECT_EQ(std::lround(qGreen(frame.pixel(32, 24)) / (4 * 255.0 / 219)), c.clipFrame);
    }
}

} // namespace
} // namespace kestrova::captions
