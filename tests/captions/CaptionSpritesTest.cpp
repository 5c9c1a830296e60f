#include "captions/CaptionSprites.h"
#include "captions/CaptionRenderer.h"
#include "captions/Emphasis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>

namespace kestrova::captions {
namespace {

const QSize kSize(540, 960);

// A page of three words with an emoji and a key word, then a two-line cue.
CaptionOverlay overlayOf(CaptionStyle style) {
    CaptionLook look = CaptionLook::vertical(style);
    look.emphasis = true;
    const std::vector<Word> words{Word("Watch", 0.2, 0.5),        Word("this", 0.5, 0.7),
                                  Word("money", 0.7, 1.1),        Word("trick🔥", 1.1, 1.5),
                                  Word("unbelievably", 1.5, 2.1), Word("quickly!", 2.1, 2.6)};
    const auto cues =
        Emphasis::mark({Cue(0.2, 2.6, words), Cue(3.0, 4.0, {}, "Two lines\nof text")},
                       Emphasis::Picker::Heuristic, {});
    return CaptionOverlay(cues, look, 4);
}

// Moments through the pages: pop-ins, word pops, bounces and glitch flickers at their peaks,
// karaoke and typewriter half way, words at rest.
const std::vector<double> kTimes{0.2,  0.23, 0.26, 0.32, 0.45, 0.6, 0.9,  1.1,  1.13,
                                 1.16, 1.26, 1.3,  1.45, 1.6,  2.0, 2.35, 3.02, 3.5};

QImage blank() {
    QImage frame(kSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    return frame;
}

// The page drawn word by word from scratch, or through `sprites`, as draw() lays it out.
QImage pageFrame(const CaptionOverlay& overlay, double t, SpriteCache* sprites) {
    QImage frame = blank();
    if (const CaptionPage* page = overlay.pageAt(t)) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(0, kSize.height());
        painter.scale(1, -1);
        Canvas canvas{painter};
        CaptionRenderer::drawPage(
            *page, t, overlay.look(), QSizeF(kSize),
            CaptionRenderer::pageCentre(overlay, t, kSize.height(), std::nullopt), canvas, sprites);
    }
    return frame;
}

QImage cachedFrame(const CaptionOverlay& overlay, double t) {
    QImage frame = blank();
    QPainter painter(&frame);
    CaptionRenderer::draw(overlay, t, QSizeF(kSize), painter);
    return frame;
}

// Pixels whose largest channel difference is over `limit`.
int differing(const QImage& a, const QImage& b, int limit) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max(
                {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                 std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            count += d > limit ? 1 : 0;
        }
    }
    return count;
}

int channel(QRgb pixel, int c) {
    return int((pixel >> (8 * c)) & 0xFF);
}

// Pixels of `b` outside the range of `a`'s channels over their 3×3 neighbourhood widened
// by `limit`: a resampled edge moves by less than a pixel and stays inside it.
int outsideNeighbours(const QImage& a, const QImage& b, int limit) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* same = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            bool near = true;
            for (int c = 0; c < 4; ++c) {
                near = near && std::abs(channel(same[x], c) - channel(q[x], c)) <= limit;
            }
            if (near) {
                continue;
            }
            bool inside = true;
            for (int c = 0; c < 4 && inside; ++c) {
                int low = 255;
                int high = 0;
                for (int dy = std::max(y - 1, 0); dy <= std::min(y + 1, a.height() - 1); ++dy) {
                    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(dy));
                    for (int dx = std::max(x - 1, 0); dx <= std::min(x + 1, a.width() - 1); ++dx) {
                        low = std::min(low, channel(p[dx], c));
                        high = std::max(high, channel(p[dx], c));
                    }
                }
                inside = channel(q[x], c) >= low - limit && channel(q[x], c) <= high + limit;
            }
            count += inside ? 0 : 1;
        }
    }
    return count;
}

class CaptionSpritesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerBundled({std::filesystem::path(KESTROVA_TEST_FONTS_DIR)});
    }
};

class SpritesMatchFreshDrawing : public CaptionSpritesTest,
                                 public ::testing::WithParamInterface<CaptionStyle> {};

// A sprite composited moved or scaled is resampled: its edges soften by less than a pixel.
// Anything else (a stale colour, text or layer, a misplaced word) shows on whole strokes.
void expectSame(const QImage& fresh, const QImage& cached) {
    int drawn = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            drawn += qAlpha(fresh.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_LE(outsideNeighbours(fresh, cached, 16), 20 + drawn / 100);
    EXPECT_LE(outsideNeighbours(cached, fresh, 16), 20 + drawn / 100);
}

TEST_P(SpritesMatchFreshDrawing, ThroughThePagesTwice) {
    const CaptionOverlay overlay = overlayOf(GetParam());
    // The second time round every sprite is in the cache already.
    for (int round = 0; round < 2; ++round) {
        for (const double t : kTimes) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", t " << t);
            expectSame(pageFrame(overlay, t, nullptr), cachedFrame(overlay, t));
        }
        // Every word at rest: sprites are drawn at whole pixels, as made.
        EXPECT_EQ(differing(pageFrame(overlay, 2.0, nullptr), cachedFrame(overlay, 2.0), 2), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllStyles, SpritesMatchFreshDrawing, ::testing::ValuesIn(allStyles()),
                         [](const auto& style) { return rawValue(style.param); });

TEST_F(CaptionSpritesTest, StaysWithinItsBound) {
    const CaptionOverlay overlay = overlayOf(CaptionStyle::Comic);
    // Room for a word or two: sprites are dropped and made again all through.
    SpriteCache sprites(256 << 10);
    for (const double t : kTimes) {
        SCOPED_TRACE(t);
        expectSame(pageFrame(overlay, t, nullptr), pageFrame(overlay, t, &sprites));
        EXPECT_LE(sprites.bytes(), std::size_t(256 << 10));
    }
}

TEST_F(CaptionSpritesTest, ThreeFramesAtOnce) {
    const CaptionOverlay overlay = overlayOf(CaptionStyle::Glitch);
    std::vector<QImage> fresh;
    for (const double t : kTimes) {
        fresh.push_back(pageFrame(overlay, t, nullptr));
    }
    std::vector<std::future<std::vector<QImage>>> workers;
    for (int k = 0; k < 3; ++k) {
        workers.push_back(std::async(std::launch::async, [&overlay] {
            std::vector<QImage> frames;
            for (const double t : kTimes) {
                frames.push_back(cachedFrame(overlay, t));
            }
            return frames;
        }));
    }
    for (auto& worker : workers) {
        const std::vector<QImage> frames = worker.get();
        for (size_t i = 0; i < kTimes.size(); ++i) {
            SCOPED_TRACE(kTimes[i]);
            expectSame(fresh[i], frames[i]);
        }
    }
}

} // namespace
} // namespace kestrova::captions
