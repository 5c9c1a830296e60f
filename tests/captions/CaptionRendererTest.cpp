/*
 * Tests caption drawing, from plain numbers up to whole frames. Sizes, bar and hook geometry,
 * wrapping, page layout and the audio envelope are compared by value; the drawing tests render
 * into a QImage and mostly count pixels by alpha or colour, so they do not hang on exact
 * rasteriser output. Captions use coordinates with y pointing up while image rows count down,
 * which is why some tests flip the painter first. Text is measured and drawn with the fonts that
 * the fixture registers before its first test.
 */
#include "captions/CaptionRenderer.h"
#include "captions/CaptionCanvas.h"
#include "captions/FrameRenderer.h"
#include "core/KestrovaError.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

namespace kestrova::captions {
namespace {

class CaptionRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest runs this once per suite, not per test. StyleSmoke inherits it and, being a
        // suite of its own, runs it again. The build has to define the directory macro.
        registerBundled({std::filesystem::path(KESTROVA_TEST_FONTS_DIR)});
    }
};

CaptionLook styled(CaptionStyle style) {
    CaptionLook look;
    look.style = style;
    return look;
}

TEST_F(CaptionRendererTest, BaseFontSizes) {
    // Both frames have a shorter side of 1080. The portrait one gives 1080 × 0.092 = 99.36, the
    // landscape Classic one 1080 × 0.062 × 0.78 = 52.2288.
    EXPECT_NEAR(CaptionRenderer::baseFontSize({1080, 1920}, CaptionLook()), 99.36, 1e-9);
    EXPECT_NEAR(CaptionRenderer::baseFontSize({1920, 1080}, styled(CaptionStyle::Classic)), 52.2288,
                1e-9);
    CaptionLook slam = styled(CaptionStyle::Slam);
    slam.size = CaptionSize::Small;
    // The factors for style and size multiply: 66.96 × 1.3 × 0.78 × 1.3 is about 88.27.
    EXPECT_NEAR(CaptionRenderer::baseFontSize({1920, 1080}, slam), 1080 * 0.062 * 1.3 * 0.78 * 1.3,
                1e-9);
}

TEST_F(CaptionRendererTest, ProgressBarAndHookGeometry) {
    const auto bar = CaptionRenderer::progressBar({1080, 1920}, 2.5, 10);
    ASSERT_TRUE(bar);
    // The bar is 0.008 of the frame's height, here 15.36. With y pointing up, a track from 1904.64
    // to 1920 lies along the upper edge. After 2.5 of 10 s a quarter of 1080 is done, which is
    // 270.
    EXPECT_NEAR(bar->track.height(), 15.36, 1e-9);
    EXPECT_NEAR(bar->track.top(), 1920 - 15.36, 1e-9);
    EXPECT_EQ(bar->track.width(), 1080);
    EXPECT_NEAR(bar->done.width(), 270, 1e-9);
    // Without a duration there is no share to show, so no bar comes back at all.
    EXPECT_FALSE(CaptionRenderer::progressBar({1080, 1920}, 2.5, 0));
    // 720 × 0.008 would be 5.76, which is raised to the minimum of 6.
    EXPECT_EQ(CaptionRenderer::progressBar({1280, 720}, 1, 10)->track.height(), 6);
    // A time past the end is held at the full width instead of running out of the frame.
    EXPECT_EQ(CaptionRenderer::progressBar({1280, 720}, 20, 10)->done.width(), 1280);

    // The hook fades out over 0.3 s and is gone at 3.2. At 3.1 two thirds of the fade are over,
    // leaving an alpha of 1/3.
    EXPECT_NEAR(CaptionRenderer::hookAlpha(3.1), 1 - 0.2 / 0.3, 1e-9);
    EXPECT_LE(CaptionRenderer::hookAlpha(3.2), 1e-9);
    EXPECT_NEAR(CaptionRenderer::hookScale(0.125), 0.98125, 1e-9);
    EXPECT_EQ(CaptionRenderer::hookAlpha(0), 0);

    CaptionLook top;
    top.position = CaptionPosition::Top;
    top.hookTitle = true;
    const CaptionOverlay withHook({}, top, 10, "Watch this");
    // While the hook is up, a caption at the top moves down from 800 to 620, and a centre passed
    // in by the caller is not used either. At 3.3 the hook is gone and the given 300 counts again.
    EXPECT_NEAR(CaptionRenderer::pageCentre(withHook, 1, 1000, std::nullopt), 620, 1e-9);
    EXPECT_NEAR(CaptionRenderer::pageCentre(withHook, 1, 1000, 300.0), 620, 1e-9);
    EXPECT_NEAR(CaptionRenderer::pageCentre(withHook, 3.3, 1000, std::nullopt), 800, 1e-9);
    EXPECT_NEAR(CaptionRenderer::pageCentre(withHook, 3.3, 1000, 300.0), 300, 1e-9);
}

TEST_F(CaptionRendererTest, WrapsWords) {
    const CaptionFace face = makeFace(CaptionFont::Poppins, 40, 900, false);
    const QString longWord = QStringLiteral("SUPERCALIFRAGILISTIC");
    const double w = textWidth(longWord, face);
    // A word twice as wide as the line stays whole on a line of its own; wrapping does not split
    // words. Page layout deals with the excess width by scaling.
    EXPECT_EQ(CaptionRenderer::wrap({longWord}, face, w / 2),
              (std::vector<std::vector<QString>>{{longWord}}));
    EXPECT_EQ(CaptionRenderer::wrap({"a", "", "b"}, face, 1000),
              (std::vector<std::vector<QString>>{{"a", "b"}}));
    // This is the width of two letters and a space. The extra 0.5 absorbs rounding, so two letters
    // fit and the third opens a second line.
    const double ab = textWidth("a", face) * 2 + textWidth(" ", face);
    EXPECT_EQ(CaptionRenderer::wrap({"a", "a", "a"}, face, ab + 0.5).size(), 2u);
}

std::vector<Word> manyWords(int count, double each = 0.3) {
    std::vector<Word> out;
    for (int i = 0; i < count; ++i) {
        // The same word throughout gives equal widths, so an even split shows up as equal word
        // counts.
        out.emplace_back("wonderful", i * each, (i + 1) * each);
    }
    return out;
}

TEST_F(CaptionRendererTest, PageLayout) {
    const QSizeF size(1280, 720);
    // Pages are built by hand from words, start, end and index. Going round CaptionOverlay allows
    // pages it would cut differently, such as the OneWord page with two words below.
    CaptionPage classic{manyWords(10), 0, 3, 0};
    const auto balanced =
        CaptionRenderer::layoutPage(classic, 1, styled(CaptionStyle::Classic), {600, 720});
    ASSERT_EQ(balanced.lines.size(), 2u);
    EXPECT_EQ(balanced.lines[0].size(), 5u);
    EXPECT_EQ(balanced.lines[1].size(), 5u);
    // Word 7 sits inside the second line, which holds words 5 to 9, so a forced break there needs
    // at least a third line.
    classic.words[7].breakBefore = true;
    EXPECT_GT(CaptionRenderer::layoutPage(classic, 1, styled(CaptionStyle::Classic), {600, 720})
                  .lines.size(),
              2u);

    // One word wider than the frame is drawn scaled down about the anchor.
    CaptionPage wide{{Word("EXTRAORDINARILYLONGWORDINDEED", 0, 1)}, 0, 1, 0};
    const auto fit =
        CaptionRenderer::layoutPage(wide, 0.5, styled(CaptionStyle::Highlight), {400, 720});
    EXPECT_LT(fit.fitScale, 1);
    // The line is shrunk to 86 % of the frame's width, 344 of 400.
    EXPECT_NEAR(fit.fitScale * fit.lineWidths[0], 400 * 0.86, 1e-6);
    EXPECT_EQ(fit.anchorX, 200);
    // Podcast anchors its text near the left, at a tenth of the width, where Highlight uses the
    // centre at 200.
    EXPECT_EQ(
        CaptionRenderer::layoutPage(wide, 0.5, styled(CaptionStyle::Podcast), {400, 720}).anchorX,
        40);

    CaptionPage beast{manyWords(2), 0, 1, 0};
    EXPECT_EQ(CaptionRenderer::layoutPage(beast, 0.5, styled(CaptionStyle::Beast), size).tilt,
              -0.07);
    // The tilt changes sign from page 0 to page 1, so it depends on the index and not on the time.
    beast.index = 1;
    EXPECT_EQ(CaptionRenderer::layoutPage(beast, 0.5, styled(CaptionStyle::Beast), size).tilt,
              0.07);

    CaptionPage single{{Word("one", 1, 2), Word("two", 2, 3)}, 1, 3, 0};
    const auto first =
        CaptionRenderer::layoutPage(single, 0.95, styled(CaptionStyle::OneWord), size);
    ASSERT_EQ(first.lines.size(), 1u);
    // Lines hold indexes into the page's words. At 0.95 no word has started yet and word 0 is
    // taken; at 2.5 it is word 1.
    EXPECT_EQ(first.lines[0], std::vector<int>{0});
    EXPECT_EQ(
        CaptionRenderer::layoutPage(single, 2.5, styled(CaptionStyle::OneWord), size).lines[0],
        std::vector<int>{1});
    EXPECT_EQ(
        CaptionRenderer::layoutPage(single, 0.95, styled(CaptionStyle::OneWord), size).popScale, 1);
    // At the moment the page starts, its pop is at 0.9 of the full size.
    EXPECT_NEAR(
        CaptionRenderer::layoutPage(single, 1.0, styled(CaptionStyle::Highlight), size).popScale,
        0.9, 1e-9);
}

TEST_F(CaptionRendererTest, CoverFill) {
    // The larger of the two scales wins so that the whole area is covered: 100 / 1000 = 0.1 and
    // 100 / 500 = 0.2 give 200 × 100, centred with 50 hanging over on each side.
    EXPECT_EQ(FrameRenderer::fillRect({1000, 500}, QRectF(0, 0, 100, 100)),
              QRectF(-50, 0, 200, 100));
    EXPECT_EQ(FrameRenderer::fillRect({200, 100}, QRectF(0, 0, 100, 50)), QRectF(0, 0, 100, 50));
    // A small picture is enlarged in the same way: ten times gives 100 × 100, with 25 over above
    // and below.
    EXPECT_EQ(FrameRenderer::fillRect({10, 10}, QRectF(0, 0, 100, 50)), QRectF(0, -25, 100, 100));
}

TEST(FrameRendererEnvelope, RisesAtOnceFallsGentlyAndRefusesZeroFrames) {
    // 10 Hz "sound", 1 frame per second: loud, silent, silent, then past the samples' end.
    std::vector<float> samples(30, 0.0f);
    // At 10 Hz and 1 frame per second, ten samples make up one frame, so only frame 0 is loud.
    std::fill(samples.begin(), samples.begin() + 10, 0.5f);
    const auto values = FrameRenderer::envelope(samples, 10, 1, 4);
    ASSERT_EQ(values.size(), 4u);
    // The level jumps to 1 at once although the samples are 0.5, because it is taken relative to a
    // reference. Each silent frame then keeps 0.75 of the one before: 0.75, 0.5625, 0.421875.
    // Frame 3 has no samples left and falls like a silent one.
    EXPECT_FLOAT_EQ(values[0], 1);
    EXPECT_FLOAT_EQ(values[1], 0.75f);
    EXPECT_FLOAT_EQ(values[2], 0.5625f);
    EXPECT_FLOAT_EQ(values[3], 0.421875f);
    // Silence stays 0 (the reference is at least 0.01); one frame is enough.
    EXPECT_EQ(FrameRenderer::envelope(std::vector<float>(5, 0.0f), 10, 1, 1),
              std::vector<float>{0.0f});
    // A frame count of 0 throws whether there are samples or not.
    EXPECT_THROW(FrameRenderer::envelope(samples, 10, 30, 0), KestrovaError);
    EXPECT_THROW(FrameRenderer::envelope({}, 48000, 30, 0), KestrovaError);
}

TEST_F(CaptionRendererTest, NoPageDrawsOnlyBarAndHook) {
    CaptionLook look;
    look.progressBar = true;
    const CaptionOverlay overlay({}, look, 10);
    // Half of the 10 s have passed, so 100 of the 200 pixels are done. The bar has its minimum
    // height of 6 here, which puts row 2 inside it and row 50 well outside.
    const auto frame = CaptionRenderer::image(overlay, 5, {200, 100});
    ASSERT_TRUE(frame);
    EXPECT_EQ(qAlpha(frame->pixel(50, 2)), 255);  // accent over the first half, at the top
    EXPECT_LT(qAlpha(frame->pixel(150, 2)), 255); // the track
    EXPECT_EQ(qAlpha(frame->pixel(50, 50)), 0);
}

// Letters whose contours overlap (Montserrat's outlines, joined Devanagari) are filled
// solid: every pixel the font's own rasteriser fills solid is filled by the caption path too.
TEST_F(CaptionRendererTest, OverlappingGlyphContoursAreFilledSolid) {
    if (!isRegistered("Montserrat-Black") || !isRegistered("Baloo2-ExtraBold")) {
        // The overlapping contours belong to these two fonts, so without them the comparison would
        // not test what it is meant to.
        GTEST_SKIP() << "caption fonts are not installed";
    }
    struct Case {
        CaptionFont font;
        QString text;
    };
    for (const Case& c : {Case{CaptionFont::Montserrat, QStringLiteral("AKWkxy")},
                          Case{CaptionFont::Baloo, QStringLiteral("यह सब कुछ बदल देता है")}}) {
        SCOPED_TRACE(c.text.toStdString());
        const CaptionFace face = makeFace(c.font, 80, 900, false);
        const QSize size(int(textWidth(c.text, face)) + 40, 200);
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        QImage reference(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        reference.fill(Qt::transparent);
        {
            // The inner block destroys the painter, which finishes the drawing before the image is
            // read.
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            // Caption shapes expect y to point up. After the flip a baseline at 70 from the bottom
            // is row 130 of 200, the same row that drawText gets below.
            painter.translate(0, size.height());
            painter.scale(1, -1);
            Canvas canvas{painter};
            fillShape(canvas, textPath(c.text, face, {20, 70}), QColor(Qt::white));
        }
        {
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(face.font);
            painter.setPen(Qt::white);
            painter.drawText(QPointF(20, size.height() - 70), c.text);
        }
        int solid = 0;
        int holes = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Only pixels that are fully opaque in the reference count, which leaves out the
                // antialiased edges, where two rasterisers may differ. A hole is a spot where the
                // caption path covers less than half.
                if (qAlpha(reference.pixel(x, y)) == 255) {
                    ++solid;
                    holes += qAlpha(drawn.pixel(x, y)) < 128 ? 1 : 0;
                }
            }
        }
        // An empty reference would have no holes either, so enough solid pixels are required
        // first.
        EXPECT_GT(solid, 2000);
        EXPECT_EQ(holes, 0);
    }
}

// Glitch's red and cyan copies show beside the outlined word on two of three ticks.
TEST_F(CaptionRendererTest, GlitchCopiesShowPastTheOutline) {
    const CaptionLook look = styled(CaptionStyle::Glitch);
    const CaptionOverlay overlay({Cue(0.5, 2, {Word("SPLIT", 0.5, 2)})}, look, 2);
    const auto count = [&](double t) {
        const auto frame = CaptionRenderer::image(overlay, t, {1280, 720});
        int red = 0;
        int cyan = 0;
        for (int y = 0; y < frame->height(); ++y) {
            for (int x = 0; x < frame->width(); ++x) {
                // The stored colours are multiplied by their alpha, which makes a half transparent
                // red look dark. Undoing that lets the thresholds judge the colour itself.
                const QColor c = QColor::fromRgba(qUnpremultiply(frame->pixel(x, y)));
                if (c.alpha() < 128) {
                    continue;
                }
                red += c.red() > 150 && c.green() < 80 && c.blue() < 120 ? 1 : 0;
                cyan += c.red() < 80 && c.green() > 150 && c.blue() > 150 ? 1 : 0;
            }
        }
        return std::pair{red, cyan};
    };
    // 1.05 s falls in tick 25 of 1/24 s, where the copies show; 1.0 s is tick 24, a multiple of
    // three, where they do not. The zero counts at 1.0 also prove that the thresholds do not match
    // the word itself.
    const auto [redAtCopy, cyanAtCopy] = count(1.05);
    EXPECT_GT(redAtCopy, 20);
    EXPECT_GT(cyanAtCopy, 20);
    const auto [redWithout, cyanWithout] = count(1.0);
    EXPECT_EQ(redWithout, 0);
    EXPECT_EQ(cyanWithout, 0);
}

// Only the part of a long text that can be seen gets outlines: whole graphemes reaching
// into the view, two ems to spare, within the budget; short words are never cut.
TEST_F(CaptionRendererTest, VisiblePartOfALongText) {
    const CaptionFace face = CaptionRenderer::font(CaptionLook(), 40);
    const QRectF view(0, 0, 1280, 720);
    // Five letters are over the budget of 3 and lie far outside the view, yet a short word comes
    // back whole.
    EXPECT_EQ(visiblePart("money", face, {-5000, 2000}, view, 3).text, "money");

    const QString huge(100000, QChar('m'));
    const double width = textWidth(huge, face);
    // The text is centred on the view, so both of its ends run far out and it has to be cut on
    // each side.
    const QPointF at(640 - width / 2, 300);
    const TextPart middle = visiblePart(huge, face, at, view, 2000);
    ASSERT_FALSE(middle.text.isEmpty());
    EXPECT_LT(middle.text.size(), 500);
    const double from = at.x() + middle.offset;
    // It starts on a grapheme of the word, at most one measured piece (64) before the view.
    const double m = textWidth("m", face);
    // The offset must be a whole number of letters. The tolerance grows with the width of the
    // whole text, since small measuring errors add up over so many letters.
    EXPECT_NEAR(middle.offset, std::round(middle.offset / m) * m, 1e-6 * width);
    // Two ems at size 40 are 80, so the part has to reach from -80 or earlier to 1280 + 80 = 1360
    // or later. The slack of 65 letters is one piece of 64 and one letter more.
    EXPECT_LE(from, -80);
    EXPECT_GT(from, -80 - 65 * m);
    const double to = from + textWidth(middle.text, face);
    EXPECT_GE(to, 1360);
    EXPECT_LT(to, 1360 + 65 * m);
    // Above or below the view, or more characters in view than the budget: nothing.
    EXPECT_TRUE(visiblePart(huge, face, {at.x(), 900}, view, 2000).text.isEmpty());
    EXPECT_TRUE(visiblePart(huge, face, {at.x(), -200}, view, 2000).text.isEmpty());
    // Going over the budget returns nothing at all, not a shortened text.
    EXPECT_TRUE(visiblePart(huge, face, at, view, 20).text.isEmpty());
}

// A huge word on a caption page, in the hook and in a video's title costs memory on the
// order of the frame, not of the text (it once took gigabytes).
TEST_F(CaptionRendererTest, HugeWordCostsWhatTheFrameShows) {
    const std::string huge(300000, 'm');
    const auto peakKb = [] {
        // The peak does not drop when memory is freed, so the difference between two readings also
        // catches a short spike. Linux counts it in KiB, which makes the limit below 150 MiB.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKb();
    for (const CaptionStyle style : {CaptionStyle::Classic, CaptionStyle::Glitch}) {
        const CaptionOverlay overlay({Cue(0, 5, {Word(huge, 0, 5)})}, styled(style), 5, huge);
        const auto frame = CaptionRenderer::image(overlay, 1.0, {1280, 720});
        ASSERT_TRUE(frame);
    }
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.translate(0, 720);
    painter.scale(1, -1);
    FrameRenderer::drawTitle(huge, 360, {1280, 720}, painter);
    // The painter has to be ended before the pixel is read.
    painter.end();
    // A title that was skipped would be cheap as well, so this makes sure something was drawn.
    EXPECT_GT(qAlpha(frame.pixel(640, 360)), 0);
    EXPECT_LT(peakKb() - before, 150 * 1024);
}

// Collects what Qt prints while it lives.
class QtMessages {
public:
    QtMessages() {
        // The list outlives each instance because it is static, so leftovers from an earlier one
        // are cleared here.
        list().clear();
        // Qt takes a plain function pointer, so the lambda cannot capture the object and reaches
        // the list through a static function. The previous handler is kept and put back by the
        // destructor.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { list() << text; });
    }
    ~QtMessages() { qInstallMessageHandler(m_previous); }
    static QStringList& list() {
        static QStringList messages;
        return messages;
    }

private:
    QtMessageHandler m_previous;
};

// A key word's emoji pops in from nothing: its first frames are far under a pixel, and Qt's
// colour glyph cache would paint those into an empty image.
TEST_F(CaptionRendererTest, AnEmojiPoppingInFromNothingPaintsNoEmptyImage) {
    Word key("money", 1.0, 1.6);
    key.emphasis = true;
    key.emoji = "💰";
    const CaptionOverlay overlay({Cue(0.2, 1.6, {Word("Get", 0.2, 1.0), key})},
                                 CaptionLook::vertical(CaptionStyle::Creator), 2);
    // Created after the overlay, so that only messages from drawing are collected. The handler is
    // put back even if an assertion leaves the test early.
    const QtMessages messages;
    // The key word starts at 1.0, so the times begin at the very start of the pop and pass through
    // its tiny scales; by 1.3 the 0.2 s pop is over.
    for (const double t : {1.0, 1.0005, 1.001, 1.003, 1.01, 1.3}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(CaptionRenderer::image(overlay, t, {540, 960}));
    }
    // At a size of 120, a scale of 1e-4 is 0.012 pixels and 1/120 is exactly one, so the list runs
    // from far below a pixel to full size.
    for (const double scale : {1e-4, 1e-3, 3e-3, 1.0 / 120, 0.5, 1.0}) {
        SCOPED_TRACE(scale);
        QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.translate(100, 100);
        painter.scale(scale, scale);
        drawEmojiText(painter, QStringLiteral("🔥"), 120, {});
    }
    EXPECT_TRUE(messages.list().isEmpty()) << messages.list().join('\n').toStdString();
}

// Every style draws inside the band around its caption block, and nothing outside it.
class StyleSmoke : public CaptionRendererTest,
                   public ::testing::WithParamInterface<CaptionStyle> {};

TEST_P(StyleSmoke, DrawsInsideTheCaptionBoxOnly) {
    const QSize size(540, 960);
    CaptionLook look = CaptionLook::vertical(GetParam());
    // Switched on for each style, so that the key word's emoji is also drawn in styles that do not
    // show it by themselves.
    look.emphasis = true;
    Word key("money", 1.0, 1.4);
    key.emphasis = true;
    key.emoji = "💰";
    const std::vector<Cue> cues{Cue(0.2, 1.8,
                                    {Word("Get", 0.2, 0.5), Word("the", 0.5, 0.7),
                                     Word("nice🔥", 0.7, 1.0), key, Word("today", 1.4, 1.8)})};
    const CaptionOverlay overlay(cues, look, 2);
    // 1.2 s lies within the key word, which runs from 1.0 to 1.4.
    const CaptionPage* page = overlay.pageAt(1.2);
    ASSERT_TRUE(page);
    const auto frame = CaptionRenderer::image(overlay, 1.2, size);
    ASSERT_TRUE(frame);
    const double bs = CaptionRenderer::baseFontSize(QSizeF(size), look);
    const auto layout = CaptionRenderer::layoutPage(*page, 1.2, look, QSizeF(size));
    // The band follows the laid out line count at 1.3 base sizes a line, with more room above it
    // (2.4) than below (1.2).
    const double lineBlock = double(layout.lines.size()) * 1.3 * bs;
    // positionY gives the height as a share from the bottom; taking it from 1 turns it into rows
    // from the top.
    const double centre = size.height() * (1 - positionY(look.position)); // y-down
    const int top = int(centre - lineBlock / 2 - 2.4 * bs);
    const int bottom = int(centre + lineBlock / 2 + 1.2 * bs);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // A pixel with even the faintest alpha counts, so a glow that leaks out of the band
            // fails the test too.
            if (qAlpha(frame->pixel(x, y)) == 0) {
                continue;
            }
            (y >= top && y <= bottom ? inside : outside) += 1;
        }
    }
    // A blank frame would pass the check on the outside, so a minimum inside is required as well.
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
}

// A style added to allStyles() is tested without a change here. Its raw value becomes part of the
// test name, where GoogleTest accepts only letters, digits and underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P(AllStyles, StyleSmoke, ::testing::ValuesIn(allStyles()),
                         [](const auto& style) { return rawValue(style.param); });

} // namespace
} // namespace kestrova::captions
