#pragma once
// Drawing helpers of the caption renderer on a QPainter whose user space has been flipped
// to y-up (origin bottom-left) once by the renderer. Shapes may carry a drop shadow, drawn
// like a Core Graphics shadow: blurred on an offscreen layer, offset in device space,
// independent of the current transform. Text runs with emoji are drawn with the colour
// emoji font (outlined emoji paths would come out as empty boxes).

#include "captions/CaptionFont.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>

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
// The part of `text` set with its baseline at `at` that can be seen in `view` (same space):
// the whole graphemes that reach into the view's width (with two ems to spare) and its
// height, at most `budget` characters, and how far right of `at` the part starts. Long texts
// are measured in pieces, so a huge word costs outlines for what shows, not for all of it;
// short texts come back whole.
struct TextPart {
    QString text;
    double offset = 0;
};
TextPart visiblePart(const QString& text, const CaptionFace& face, QPointF at, const QRectF& view,
                     qsizetype budget);
// The same for drawing under the painter's transform: the view is its device, the budget as
// many characters as the device has pixels across and down (more would be under a pixel each).
TextPart visiblePart(const QString& text, const CaptionFace& face, QPointF at,
                     const QPainter& painter);
// Fills `paths` with `brush` (or, with a stroke width, strokes them with round joins), after
// the canvas's shadow of all of them together when it has one.
void drawShape(Canvas& canvas, const std::vector<QPainterPath>& paths, const QBrush& brush,
               double strokeWidth = 0);
inline void fillShape(Canvas& canvas, const QPainterPath& path, const QBrush& brush) {
    drawShape(canvas, {path}, brush);
}
// The drop shadow of `paths` as drawn under `world` (the painter's world transform): a small
// premultiplied picture to be stretched smoothly over `rect` (device pixels, y-down, the
// shadow's offset included). `device` (device pixels) limits the area made when given, as
// the blur reaches no further. Absent when there is nothing to draw.
struct ShadowPicture {
    QImage image;
    QRectF rect;
    QPointF offset; // the shadow's offset in device pixels, y-down
};
std::optional<ShadowPicture> shadowPicture(const std::vector<QPainterPath>& paths,
                                           double strokeWidth, const Shadow& shadow,
                                           const QTransform& world, std::optional<QRectF> device);
// Draws a shadow picture over its rectangle in device space, whatever the transform.
void drawShadowPicture(QPainter& painter, const ShadowPicture& picture);
// True when `text` has an emoji character (drawn by drawEmoji, not in textPath).
bool hasEmoji(const QString& text);
// Draws the emoji characters of `text` in colour at their places along the baseline.
void drawEmoji(QPainter& painter, const QString& text, const CaptionFace& face, QPointF at);
// An emoji alone, with `size` pixels, its left baseline at `at` (y-up).
void drawEmojiText(QPainter& painter, const QString& emoji, double size, QPointF at);
double emojiWidth(const QString& emoji, double size);

// Blurs an alpha mask (Format_Alpha8) in place: three box passes ≈ a Gaussian of σ.
void blurImage(QImage& image, double sigma);

} // namespace kestrova::captions
