#include "captions/FrameRenderer.h"

#include <algorithm>

namespace kestrova::captions::FrameRenderer {

QRectF fillRect(QSizeF picture, const QRectF& rect) {
    if (picture.isEmpty()) {
        return {};
    }
    const double s = std::max(rect.width() / picture.width(), rect.height() / picture.height());
    const QSizeF drawn = picture * s;
    return QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                  drawn.width(), drawn.height());
}

void drawFill(const QImage& picture, const QRectF& rect, QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture.isNull()) {
        return;
    }
    painter.drawImage(fillRect(QSizeF(picture.size()), rect), picture);
}

} // namespace kestrova::captions::FrameRenderer
