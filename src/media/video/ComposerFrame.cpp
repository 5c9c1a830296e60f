#include "ComposerFrame.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <QPainter>

#include <cmath>
#include <string>

namespace kestrova::VideoComposer {
namespace {
const char* const kFrameNotDrawn = "A frame of the video could not be drawn (out of memory?).";
} // namespace

std::optional<QImage> overlayImage(const CompositionOverlay& overlay, double t, QSizeF size) {
    if (!overlay.hasContent()) {
        return std::nullopt;
    }
    if (!overlay.hasPage(t) && !overlay.showsProgressBar() &&
        (!overlay.hasHook() || t > kHookSeconds)) {
        return std::nullopt;
    }
    const int width = static_cast<int>(size.width());
    const int height = static_cast<int>(size.height());
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        // Passing the frame on without its overlay would silently drop captions.
        Log::warning("overlay bitmap of " + std::to_string(width) + "x" + std::to_string(height) +
                     " could not be made");
        throw KestrovaError(kFrameNotDrawn);
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    overlay.draw(painter, t, size);
    painter.end();
    return image;
}

QImage composeFrame(QImage picture, double t, QSize renderSize, const FrameFunction& frame,
                    const CompositionOverlay* overlay) {
    if (frame) {
        picture = frame(std::move(picture), t, renderSize);
    }
    const double zoom = overlay ? overlay->zoom(t) : 1.0;
    const bool zoomed = zoom > 1.001;
    std::optional<QImage> caption;
    if (overlay) {
        caption = overlayImage(*overlay, t, QSizeF(renderSize));
    }
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) {
        picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Nothing to resample and the crop keeps everything: draw on the picture itself.
    if (!zoomed && picture.size() == renderSize) {
        if (caption) {
            QPainter painter(&picture);
            painter.drawImage(0, 0, *caption);
        }
        return picture;
    }
    QImage out(renderSize, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        Log::warning("frame bitmap of " + std::to_string(renderSize.width()) + "x" +
                     std::to_string(renderSize.height()) + " could not be made");
        throw KestrovaError(kFrameNotDrawn);
    }
    out.fill(Qt::black);
    QPainter painter(&out);
    if (zoomed) {
        const double cx = renderSize.width() / 2.0;
        const double cy = renderSize.height() / 2.0;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(cx, cy);
        painter.scale(zoom, zoom);
        painter.translate(-cx, -cy);
    }
    painter.drawImage(0, 0, picture);
    painter.resetTransform();
    if (caption) {
        painter.drawImage(0, 0, *caption);
    }
    painter.end();
    return out;
}

} // namespace kestrova::VideoComposer
