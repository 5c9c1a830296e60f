#pragma once
// Drawing helpers of the caption renderer on a QPainter whose user space has been flipped
// to y-up (origin bottom-left) once by the renderer. Shapes may carry a drop shadow, drawn
// like a Core Graphics shadow: blurred on an offscreen layer, offset in device space,
// independent of the current transform. Text runs with emoji are drawn with the colour
// emoji font (outlined emoji paths would come out as empty boxes).

#include "captions/CaptionFont.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace kestrova::captions {

struct Shadow {
    QColor color;
    QPointF offset; // y-up, device pixels
    double blur = 0;
};

struct Canvas {
    QPainter& painter;
    std::optional<Shadow> shadow{};
};

// Ascent and descent of a face in drawn pixels; the width of a text set in one line.
double ascent(const CaptionFace& face);
double descent(const CaptionFace& face);
double textWidth(const QString& text, const CaptionFace& face);

// The outline of the non-emoji characters of `text` with its baseline at `at` (y-up).
QPainterPath textPath(const QString& text, const CaptionFace& face, QPointF at);
// Fills `paths` with `brush` (or, with a stroke width, strokes them with round joins), after
// the canvas's shadow of all of them together when it has one.
void drawShape(Canvas& canvas, const std::vector<QPainterPath>& paths, const QBrush& brush,
               double strokeWidth = 0);
inline void fillShape(Canvas& canvas, const QPainterPath& path, const QBrush& brush) {
    drawShape(canvas, {path}, brush);
}
// Draws the emoji characters of `text` in colour at their places along the baseline.
void drawEmoji(QPainter& painter, const QString& text, const CaptionFace& face, QPointF at);
// An emoji alone, with `size` pixels, its left baseline at `at` (y-up).
void drawEmojiText(QPainter& painter, const QString& emoji, double size, QPointF at);
double emojiWidth(const QString& emoji, double size);

// Blurs an alpha mask (Format_Alpha8) in place: three box passes ≈ a Gaussian of σ.
void blurImage(QImage& image, double sigma);

} // namespace kestrova::captions
