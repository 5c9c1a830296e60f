#pragma once
// Picture helpers of the frame renderer.

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace kestrova::captions::FrameRenderer {

// Draws `picture` covering `rect` (the painter's coordinates), proportions kept and centred;
// what overflows the longer side is not clipped here. Leaves smooth scaling on.
void drawFill(const QImage& picture, const QRectF& rect, QPainter& painter);
// The rectangle drawFill draws the picture into.
QRectF fillRect(QSizeF picture, const QRectF& rect);

} // namespace kestrova::captions::FrameRenderer
