/*
 * Paints an image, scaled to cover the square, through a rounded clip path onto a transparent
 * pixmap measured in physical pixels.
 */
#include "RoundedPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrova::ui {

QPixmap roundedPicture(const QImage& image, int side, qreal radius, qreal ratio) {
    const int pixels = qRound(side * ratio);
    QPixmap face(pixels, pixels);
    face.fill(Qt::transparent);
    if (!image.isNull()) {
        const QImage filled =
            image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, pixels, pixels), radius * ratio, radius * ratio);
        painter.setClipPath(shape);
        painter.drawImage(QPoint((pixels - filled.width()) / 2, (pixels - filled.height()) / 2),
                          filled);
    }
    // Set only after painting: with the ratio already on the pixmap, the painter would work in
    // points and scale the pixel coordinates above once more.
    face.setDevicePixelRatio(ratio);
    return face;
}

} // namespace kestrova::ui
