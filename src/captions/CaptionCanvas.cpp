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
    if (QFontInfo(font).family() != font.family()) {
        return std::nullopt;
    }
    return font;
}

bool lacksDevanagari(const QString& character, const QFontMetricsF& metrics) {
    for (const char32_t c : character.toUcs4()) {
        if (c >= 0x0900 && c <= 0x097F && !metrics.inFontUcs4(c)) {
            return true;
        }
    }
    return false;
}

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

QFont emojiFont(double size) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(std::max(1, int(size + 0.5)));
    return font;
}

double emojiScale(double size) {
    return size / std::max(1, int(size + 0.5));
}

double runWidth(const Run& run, const CaptionFace& face) {
    if (run.emoji()) {
        return emojiWidth(run.text, face.font.pixelSize() * face.scale);
    }
    return QFontMetricsF(runFont(run, face)).horizontalAdvance(run.text) * face.scale;
}

// Box blur of the alpha channel along rows (step 1) or columns (step = row length).
void boxPass(std::vector<float>& a, std::vector<float>& tmp, int count, int length, int stride,
             int step, int radius) {
    const float norm = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < count; ++line) {
        const size_t base = size_t(line) * size_t(stride);
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
            const int at = std::clamp(k, 0, length - 1);
            sum += a[base + size_t(at) * size_t(step)];
        }
        for (int x = 0; x < length; ++x) {
            tmp[size_t(x)] = sum * norm;
            const int out = std::clamp(x - radius, 0, length - 1);
            const int in = std::clamp(x + radius + 1, 0, length - 1);
            sum += a[base + size_t(in) * size_t(step)] - a[base + size_t(out) * size_t(step)];
        }
        for (int x = 0; x < length; ++x) {
            a[base + size_t(x) * size_t(step)] = tmp[size_t(x)];
        }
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
            path.addText(QPointF(x / face.scale, 0), runFont(run, face), run.text);
        }
        x += runWidth(run, face);
    }
    // Glyphs come y-down from the baseline; flip them into the y-up space and slant a
    // bundled font standing in for its italic.
    const QTransform place(face.scale, 0, -face.slant * face.scale, -face.scale, at.x(), at.y());
    return place.map(path);
}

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
    const double scale = emojiScale(size);
    painter.save();
    painter.translate(at);
    painter.scale(scale, -scale);
    painter.setFont(emojiFont(size));
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, 0), emoji);
    painter.restore();
}

QPainterPath strokeOf(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(path);
}

void blurImage(QImage& image, double sigma) {
    if (sigma <= 0.3 || image.isNull()) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Three box passes of this radius approximate a Gaussian of σ.
    const int radius =
        std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2.0)));
    std::vector<float> channels[4];
    for (auto& channel : channels) {
        channel.resize(size_t(w) * size_t(h));
    }
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            channels[0][at] = float(qAlpha(line[x]));
            channels[1][at] = float(qRed(line[x]));
            channels[2][at] = float(qGreen(line[x]));
            channels[3][at] = float(qBlue(line[x]));
        }
    }
    std::vector<float> tmp(size_t(std::max(w, h)));
    for (auto& channel : channels) {
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(channel, tmp, h, w, w, 1, radius);
            boxPass(channel, tmp, w, h, 1, w, radius);
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            const auto c = [](float v) { return std::clamp(int(v + 0.5f), 0, 255); };
            line[x] = qRgba(c(channels[1][at]), c(channels[2][at]), c(channels[3][at]),
                            c(channels[0][at]));
        }
    }
}

void fillShape(Canvas& canvas, const QPainterPath& path, const QBrush& brush) {
    QPainter& painter = canvas.painter;
    if (canvas.shadow && canvas.shadow->color.alpha() > 0 && !path.isEmpty()) {
        const Shadow& shadow = *canvas.shadow;
        const QPainterPath device = painter.worldTransform().map(path);
        const double margin = std::ceil(shadow.blur * 1.5) + 2;
        // Shadows are offset in device space (y-down here), whatever the transform.
        const QPointF offset(shadow.offset.x(), -shadow.offset.y());
        QRectF area = device.boundingRect().adjusted(-margin, -margin, margin, margin);
        if (const QPaintDevice* target = painter.device()) {
            area = area.intersected(
                QRectF(0, 0, target->width(), target->height()).translated(-offset));
        }
        const QRect pixels = area.toAlignedRect();
        if (!pixels.isEmpty()) {
            QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter layerPainter(&layer);
                layerPainter.setRenderHint(QPainter::Antialiasing);
                layerPainter.translate(-pixels.topLeft());
                layerPainter.fillPath(device, shadow.color);
            }
            blurImage(layer, shadow.blur / 2.0);
            painter.save();
            painter.resetTransform();
            painter.drawImage(QPointF(pixels.topLeft()) + offset, layer);
            painter.restore();
        }
    }
    painter.fillPath(path, brush);
}

} // namespace kestrova::captions
