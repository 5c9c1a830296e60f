/*
 * Splits a text into runs by the font they need, then measures, outlines or draws them; textWidth,
 * textPath and drawEmoji share the same runs and run widths, so the gaps textPath leaves are where
 * drawEmoji puts its pictures. Text coordinates are y-up along a baseline, while Qt's glyphs and
 * the shadow pictures are y-down, so the flips between the two matter. A shape goes through
 * drawShape, which first has shadowPicture make a blurred mask at reduced size and lays it under
 * the shape. Nothing is kept between calls, and the painter's state is saved and restored where it
 * is changed.
 */
#include "captions/CaptionCanvas.h"

#include "captions/Emphasis.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPathStroker>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrova::captions {
namespace {

enum class RunKind { Text, Emoji, Hindi };

// Neighbouring graphemes that take the same font, kept together so that they are shaped and kerned
// as one string.
struct Run {
    QString text;
    RunKind kind = RunKind::Text;
    bool emoji() const { return kind == RunKind::Emoji; }
};

// Display fonts without Devanagari would leave Hindi unshaped: such runs take the bundled
// Hindi font (when registered) at the face's size and a matching weight.
std::optional<QFont> hindiFont(const CaptionFace& face) {
    QFont font(QStringLiteral("Baloo 2"));
    font.setWeight(face.font.weight() >= QFont::Bold ? QFont::ExtraBold : QFont::DemiBold);
    font.setPixelSize(face.font.pixelSize());
    font.setHintingPreference(QFont::PreferNoHinting);
    // QFontInfo tells the font Qt really matched. Another family means that the Hindi font isn't
    // registered, and runFont then stays with the face's own font rather than an arbitrary
    // substitute.
    if (QFontInfo(font).family() != font.family()) {
        return std::nullopt;
    }
    return font;
}

// One missing code point is enough to send the whole grapheme to the Hindi font: a letter and its
// vowel signs must come from one font to be shaped together. Characters outside U+0900 to U+097F
// are never tested.
bool lacksDevanagari(const QString& character, const QFontMetricsF& metrics) {
    for (const char32_t c : character.toUcs4()) {
        if (c >= 0x0900 && c <= 0x097F && !metrics.inFontUcs4(c)) {
            return true;
        }
    }
    return false;
}

// Walks the text by graphemes, so a joined emoji or a letter with its marks is never split between
// fonts. The emoji test comes first. "Hi 👍👍 ok" gives three runs: "Hi ", the two emoji, and " ok".
// An empty text gives no runs.
std::vector<Run> runs(const QString& text, const CaptionFace& face) {
    std::vector<Run> out;
    const QFontMetricsF metrics(face.font);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const QString character = text.mid(from, finder.position() - from);
        from = finder.position();
        RunKind kind = RunKind::Text;
        if (Emphasis::isEmoji(character.toStdString())) {
            kind = RunKind::Emoji;
        } else if (lacksDevanagari(character, metrics)) {
            kind = RunKind::Hindi;
        }
        if (out.empty() || out.back().kind != kind) {
            out.push_back({character, kind});
        } else {
            out.back().text += character;
        }
    }
    return out;
}

// The font of a text run: the face's, or the Hindi font for Devanagari it lacks.
QFont runFont(const Run& run, const CaptionFace& face) {
    if (run.kind == RunKind::Hindi) {
        if (const auto hindi = hindiFont(face)) {
            return *hindi;
        }
    }
    return face.font;
}

// QFont takes whole pixel sizes only, so the size is rounded here and emojiScale supplies the
// rest: 10.4 gives a 10 pixel font and a scale of 1.04. Both must round alike, or emoji would be
// drawn at another size than they were measured. The floor of 1 keeps the font valid and the
// division defined.
QFont emojiFont(double size) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(std::max(1, int(size + 0.5)));
    return font;
}

double emojiScale(double size) {
    return size / std::max(1, int(size + 0.5));
}

// Fonts are measured at their own pixel size and scaled afterwards. Emoji get the face's drawn
// size directly, as emojiWidth does its own scaling.
double runWidth(const Run& run, const CaptionFace& face) {
    if (run.emoji()) {
        return emojiWidth(run.text, face.font.pixelSize() * face.scale);
    }
    return QFontMetricsF(runFont(run, face)).horizontalAdvance(run.text) * face.scale;
}

// One box pass of `radius` over a line of `length` values `step` apart, edges clamped.
void boxLine(uchar* line, int length, int step, int radius, std::vector<int>& tmp) {
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        sum += line[std::clamp(k, 0, length - 1) * step];
    }
    for (int x = 0; x < length; ++x) {
        // Sums wait in `tmp`, which needs at least `length` entries, because the window still
        // reads values of the line that an early write would have replaced.
        tmp[size_t(x)] = sum;
        sum += line[std::min(x + radius + 1, length - 1) * step] -
               line[std::max(x - radius, 0) * step];
    }
    for (int x = 0; x < length; ++x) {
        // Adding half the width rounds to nearest. The mean of bytes can't exceed 255, so the cast
        // loses nothing.
        line[x * step] = uchar((tmp[size_t(x)] + width / 2) / width);
    }
}

} // namespace

double ascent(const CaptionFace& face) {
    return QFontMetricsF(face.font).ascent() * face.scale;
}
double descent(const CaptionFace& face) {
    return QFontMetricsF(face.font).descent() * face.scale;
}

double textWidth(const QString& text, const CaptionFace& face) {
    double width = 0;
    for (const Run& run : runs(text, face)) {
        width += runWidth(run, face);
    }
    return width;
}

double emojiWidth(const QString& emoji, double size) {
    return QFontMetricsF(emojiFont(size)).horizontalAdvance(emoji) * emojiScale(size);
}

QPainterPath textPath(const QString& text, const CaptionFace& face, QPointF at) {
    QPainterPath path;
    double x = 0;
    for (const Run& run : runs(text, face)) {
        if (!run.emoji()) {
            // The path is still in unscaled font units, and `place` multiplies it by the face's
            // scale later; x is already in drawn pixels and has to be divided first.
            path.addText(QPointF(x / face.scale, 0), runFont(run, face), run.text);
        }
        // Emoji add no outline but still move x on, which leaves the gap that drawEmoji fills.
        x += runWidth(run, face);
    }
    // Glyphs come y-down from the baseline; flip them into the y-up space and slant a
    // bundled font standing in for its italic.
    const QTransform place(face.scale, 0, -face.slant * face.scale, -face.scale, at.x(), at.y());
    // With scale 1 and slant 0.2, a glyph point 10 above the baseline (y = -10) lands 10 up and 2
    // to the right of where it stood relative to `at`; points on the baseline don't lean.
    QPainterPath placed = place.map(path);
    // Glyph contours may overlap (variable-font outlines, joined Devanagari letters): an
    // even-odd fill would cut the overlaps out.
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

// Measures piece by piece from the start of the text, takes the first piece that reaches the view
// as the start of the part and extends it until the view's right edge, the budget or the end of
// the text.
TextPart visiblePart(const QString& text, const CaptionFace& face, QPointF at, const QRectF& view,
                     qsizetype budget) {
    // Words this short cost little whole, and are never cut.
    constexpr qsizetype kWhole = 256;
    // Graphemes measured together: kerning is lost only between pieces.
    constexpr int kPieceGraphemes = 64;
    if (text.size() <= kWhole) {
        return {text, 0};
    }
    const double em = face.font.pixelSize() * face.scale;
    const QRectF reach = view.adjusted(-2 * em, -2 * em, 2 * em, 2 * em);
    // In y-up space top() is the view's lower edge. A line wholly below or above the view is
    // dropped before anything is measured.
    if (at.y() + 2 * em < reach.top() || at.y() - em > reach.bottom()) {
        return {};
    }
    // The view's edges as distances from the start of the text, the same measure as x.
    const double left = reach.left() - at.x();
    const double right = reach.right() - at.x();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pieceFrom = 0;
    qsizetype partFrom = -1;
    qsizetype partTo = -1;
    double partX = 0;
    double x = 0;
    int graphemes = 0;
    while (x <= right) {
        const qsizetype next = finder.toNextBoundary();
        // A piece closes at 64 graphemes or at 256 UTF-16 units, whichever comes first, and only
        // on a grapheme boundary. The second limit holds when single graphemes are long.
        if (next != -1 && ++graphemes < kPieceGraphemes && next - pieceFrom < kWhole) {
            continue;
        }
        const qsizetype pieceTo = next == -1 ? text.size() : next;
        if (pieceTo > pieceFrom) {
            const double width = textWidth(text.mid(pieceFrom, pieceTo - pieceFrom), face);
            // Pieces wholly left of the view only add to x. The first one that reaches it fixes
            // both the start of the part and its offset.
            if (x + width >= left) {
                if (partFrom < 0) {
                    partFrom = pieceFrom;
                    partX = x;
                }
                // A piece that would go over the budget is left out whole, so the part can be
                // shorter than the budget. When this is already the first piece in view, partTo
                // stays -1 and the result is empty.
                if (pieceTo - partFrom > budget) {
                    break;
                }
                partTo = pieceTo;
            }
            x += width;
        }
        if (next == -1) {
            break;
        }
        pieceFrom = pieceTo;
        graphemes = 0;
    }
    if (partFrom < 0 || partTo < 0) {
        return {};
    }
    return {text.mid(partFrom, partTo - partFrom), partX};
}

TextPart visiblePart(const QString& text, const CaptionFace& face, QPointF at,
                     const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) {
        return {text, 0};
    }
    // The inverse transform brings the device's rectangle into the space in which `at` is given,
    // so the comparison holds under zoom and flip.
    const QRectF view = painter.worldTransform().inverted().mapRect(
        QRectF(0, 0, device->width(), device->height()));
    return visiblePart(text, face, at, view, qsizetype(device->width()) + device->height());
}

// Steps through the same runs as textPath, adding the widths of text runs without drawing them.
void drawEmoji(QPainter& painter, const QString& text, const CaptionFace& face, QPointF at) {
    double x = 0;
    for (const Run& run : runs(text, face)) {
        if (run.emoji()) {
            drawEmojiText(painter, run.text, face.font.pixelSize() * face.scale,
                          QPointF(at.x() + x, at.y()));
        }
        x += runWidth(run, face);
    }
}

void drawEmojiText(QPainter& painter, const QString& emoji, double size, QPointF at) {
    // Qt's colour glyph cache paints into an empty image for a picture under half a pixel
    // (the pop's first frames); nothing of it would show anyway.
    const QTransform& world = painter.worldTransform();
    // The lengths of the two transformed unit vectors are the scales along each axis, rotation
    // included; the smaller decides. A size of 40 under a scale of 0.02 is 0.8 pixels and is
    // skipped. The negated test also turns away NaN.
    const double shortSide =
        std::min(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
    if (!(size * shortSide >= 1)) {
        return;
    }
    const double scale = emojiScale(size);
    painter.save();
    painter.translate(at);
    // The negative y scale undoes the painter's y-up flip, without which the emoji would stand on
    // its head.
    painter.scale(scale, -scale);
    painter.setFont(emojiFont(size));
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, 0), emoji);
    painter.restore();
}

// Three boxes of radius r have the variance r(r + 1); the radius solves this for σ² and is
// rounded, so σ = 2 gives 1.56 and then 2. Very small sigmas, null images and other formats leave
// the image as it is.
void blurImage(QImage& image, double sigma) {
    if (sigma <= 0.3 || image.isNull() || image.format() != QImage::Format_Alpha8) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Three box passes of this radius approximate a Gaussian of σ.
    const int radius =
        std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2.0)));
    std::vector<int> tmp(size_t(std::max(w, h)));
    // Image rows are padded, so a column steps by bytesPerLine and not by the width.
    const auto stride = int(image.bytesPerLine());
    uchar* bits = image.bits();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            boxLine(bits + qsizetype(y) * stride, w, 1, radius, tmp);
        }
        for (int x = 0; x < w; ++x) {
            boxLine(bits + x, h, stride, radius, tmp);
        }
    }
}

namespace {

QPen roundPen(const QBrush& brush, double width) {
    return QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Zero width has to mean filling: Qt would draw a pen of width 0 as a one-pixel line.
void paint(QPainter& painter, const std::vector<QPainterPath>& paths, const QBrush& brush,
           double strokeWidth) {
    for (const QPainterPath& path : paths) {
        if (strokeWidth > 0) {
            painter.strokePath(path, roundPen(brush, strokeWidth));
        } else {
            painter.fillPath(path, brush);
        }
    }
}

} // namespace

std::optional<ShadowPicture> shadowPicture(const std::vector<QPainterPath>& paths,
                                           double strokeWidth, const Shadow& shadow,
                                           const QTransform& world, std::optional<QRectF> device) {
    QRectF bounds;
    for (const QPainterPath& path : paths) {
        bounds |= path.controlPointRect();
    }
    if (shadow.color.alpha() == 0 || bounds.isEmpty()) {
        return std::nullopt;
    }
    // The mask is blurred with σ = blur / 2, so 1.5 times the blur is three σ, beyond which next
    // to nothing shows. A blur of 10 gives 15, plus 2 for rounding and the stroke.
    const double margin = std::ceil(shadow.blur * 1.5) + 2 + strokeWidth * world.m11();
    // Shadows are offset in device space (y-down here), whatever the transform.
    const QPointF offset(shadow.offset.x(), -shadow.offset.y());
    QRectF area = world.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    if (device) {
        // The mask is made where the shape lies and moved by the offset afterwards, so the device
        // is moved back by it to keep just the pixels whose shadow lands on it.
        area = area.intersected(device->translated(-offset));
    }
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    // A blurred shape has no detail finer than its blur: the mask is made and blurred at a
    // fraction of the size, then scaled up.
    const int step = std::max(1, int(shadow.blur / 6));
    // Rounded up so that the last columns and rows are covered: a blur of 24 gives step 4, and 101
    // pixels become 26.
    const QSize small((pixels.width() + step - 1) / step, (pixels.height() + step - 1) / step);
    QImage mask(small, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends this painter before blurImage and the loop below touch the mask's pixels.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // Qt applies the transform set last to the points first: world to device pixels, then the
        // area's corner to the origin, then the reduction.
        maskPainter.scale(1.0 / step, 1.0 / step);
        maskPainter.translate(-pixels.topLeft());
        maskPainter.setTransform(world, true);
        paint(maskPainter, paths, QBrush(Qt::black), strokeWidth);
    }
    blurImage(mask, shadow.blur / 2.0 / step);
    QImage layer(small, QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = shadow.color.rgba();
    for (int y = 0; y < small.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            // The mask's coverage scales the shadow's own alpha: 128 under a coverage of 100 gives
            // 50. The layer's format requires the colours to be multiplied by it.
            to[x] = qPremultiply(
                qRgba(qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour) * from[x] / 255));
        }
    }
    // The rectangle is the small size times the step, not the area's size: 26 columns of 4 cover
    // 104 pixels, and stretching them over 101 would squeeze the shadow out of place.
    return ShadowPicture{std::move(layer),
                         QRectF(QPointF(pixels.topLeft()) + offset,
                                QSizeF(small.width() * step, small.height() * step)),
                         offset};
}

void drawShadowPicture(QPainter& painter, const ShadowPicture& picture) {
    painter.save();
    // The picture's rectangle is already in device pixels; the painter's transform would place it
    // twice.
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture.rect, picture.image);
    painter.restore();
}

void drawShape(Canvas& canvas, const std::vector<QPainterPath>& paths, const QBrush& brush,
               double strokeWidth) {
    QPainter& painter = canvas.painter;
    if (canvas.shadow) {
        std::optional<QRectF> device;
        if (const QPaintDevice* target = painter.device()) {
            device = QRectF(0, 0, target->width(), target->height());
        }
        // The mask is painted in opaque black whatever `brush` is, so a translucent fill still
        // casts a full shadow. Without a picture only the shadow is skipped.
        if (const auto picture = shadowPicture(paths, strokeWidth, *canvas.shadow,
                                               painter.worldTransform(), device)) {
            drawShadowPicture(painter, *picture);
        }
    }
    paint(painter, paths, brush, strokeWidth);
}

// Uses the same grapheme split and test as runs, so it agrees with what drawEmoji finds, but needs
// no face and stops at the first hit.
bool hasEmoji(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        if (Emphasis::isEmoji(text.mid(from, finder.position() - from).toStdString())) {
            return true;
        }
        from = finder.position();
    }
    return false;
}

} // namespace kestrova::captions
