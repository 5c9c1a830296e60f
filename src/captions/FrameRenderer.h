#pragma once
// Picture helpers of the frame renderer.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <vector>

namespace kestrova::captions::FrameRenderer {

// Draws `picture` covering `rect` (the painter's coordinates), proportions kept and centred;
// what overflows the longer side is not clipped here. Leaves smooth scaling on.
void drawFill(const QImage& picture, const QRectF& rect, QPainter& painter);
// The rectangle drawFill draws the picture into.
QRectF fillRect(QSizeF picture, const QRectF& rect);

// Loudness per video frame, 0 to 1: the RMS of each frame's samples over the 97th
// percentile (at least 0.01), rising at once and falling gently. Throws KestrovaError for
// zero frames (a sound shorter than one frame) or a frame rate below 1.
std::vector<float> envelope(const std::vector<float>& samples, double rate, int fps, size_t frames);

} // namespace kestrova::captions::FrameRenderer
