/*
 * Builds one output frame along one of three routes. composeFrame works on ARGB images and can do
 * every step; composeRawFrame and composeWindowFrame stay on the decoded planes and cover the
 * overlay alone, or a window cut plus overlay. All three lay the caption on last, so a zoom never
 * enlarges it. When a cache is given, the caption comes from OverlayCache, which draws on pooled
 * canvases and keeps the latest cropped result; its mutex guards the pool and that result, not the
 * drawing.
 */
#include "ComposerFrame.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

namespace kestrova::VideoComposer {
namespace {
const char* const kFrameNotDrawn = "A frame of the video could not be drawn (out of memory?).";
} // namespace

namespace {

// Whether the overlay draws anything at `t` on a frame of `size`.
bool drawsAt(const CompositionOverlay& overlay, double t, QSizeF size) {
    if (!overlay.hasContent()) {
        return false;
    }
    // At 3.3 s an overlay with only a hook draws nothing; at exactly 3.2 s it still does.
    if (!overlay.hasPage(t) && !overlay.showsProgressBar() &&
        (!overlay.hasHook() || t > kHookSeconds)) {
        return false;
    }
    // A side below one pixel truncates to 0, for which no bitmap could be made.
    return static_cast<int>(size.width()) > 0 && static_cast<int>(size.height()) > 0;
}

// Draws the overlay at `t` onto `canvas`, first made transparent (and made anew unless it
// already has the frame's whole-pixel size).
void drawOn(QImage& canvas, const CompositionOverlay& overlay, double t, QSizeF size) {
    const int width = static_cast<int>(size.width());
    const int height = static_cast<int>(size.height());
    if (canvas.size() != QSize(width, height) ||
        canvas.format() != QImage::Format_ARGB32_Premultiplied) {
        canvas = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) {
            // Passing the frame on without its overlay would silently drop captions.
            Log::warning("overlay bitmap of " + std::to_string(width) + "x" +
                         std::to_string(height) + " could not be made");
            throw KestrovaError(kFrameNotDrawn);
        }
    }
    // A new QImage holds undefined pixels and a reused one the previous caption, which would show
    // through.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    overlay.draw(painter, t, size);
    painter.end();
}

} // namespace

std::optional<QImage> overlayImage(const CompositionOverlay& overlay, double t, QSizeF size) {
    if (!drawsAt(overlay, t, size)) {
        return std::nullopt;
    }
    QImage image;
    drawOn(image, overlay, t, size);
    return image;
}

namespace {

// The smallest rectangle holding every pixel of `image` that is not fully transparent.
QRect coveredRect(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    // Eight pixels at a time: most of a caption frame is transparent.
    const auto transparent = [](const QRgb* pixels) {
        // The alpha of eight pixels ORed together is 0 only when each of them has alpha 0.
        QRgb any = 0;
        for (int i = 0; i < 8; ++i) {
            any |= pixels[i];
        }
        return qAlpha(any) == 0;
    };
    // Starting values outside the image let the first covered row set all four edges; bottom stays
    // -1 when no row is covered.
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x + 8 <= width && transparent(line + x)) {
            x += 8;
        }
        while (x < width && qAlpha(line[x]) == 0) {
            ++x;
        }
        if (x == width) {
            continue;
        }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        int end = width;
        // Columns up to `right` can't widen the box, so the scan from the right stops there. In a
        // row 20 wide with only pixels 10 and 11 covered, x goes from 0 to 8 to 10, and end drops
        // from 20 to 12, then to 11.
        while (end - 8 > std::max(x, right) && transparent(line + end - 8)) {
            end -= 8;
        }
        --end;
        while (end > right && qAlpha(line[end]) == 0) {
            --end;
        }
        right = std::max(right, end);
    }
    // Both corners are inclusive: left 10 and right 11 make a width of 2.
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The overlay at `t` drawn on `canvas`, cut to the pixels it covers.
std::optional<OverlayLayer> croppedLayer(const CompositionOverlay& overlay, double t, QSize size,
                                         QImage& canvas) {
    if (!drawsAt(overlay, t, QSizeF(size))) {
        return std::nullopt;
    }
    drawOn(canvas, overlay, t, QSizeF(size));
    const QRect covered = coveredRect(canvas);
    if (covered.isEmpty()) {
        return std::nullopt;
    }
    // copy() gives the layer its own pixels, so the canvas can be cleared for another frame while
    // the layer is still in use.
    return OverlayLayer{canvas.copy(covered), covered.topLeft()};
}

} // namespace

std::optional<OverlayLayer> OverlayCache::layer(const CompositionOverlay& overlay, double t,
                                                QSize size) {
    // Only the name and the size are compared, not the overlay, so one cache must serve a single
    // overlay.
    std::string key = overlay.pictureKey(t, QSizeF(size));
    if (!key.empty()) {
        const std::lock_guard lock(m_lock);
        // m_valid is kept apart from m_layer because an empty layer is a cached answer too: this
        // key draws nothing.
        if (m_valid && key == m_key && size == m_size) {
            return m_layer;
        }
    }
    // Drawn outside the lock, so frames being drawn at once do not wait for each other. A
    // canvas is reused: a fresh frame-sized bitmap costs more than the clearing.
    QImage canvas;
    {
        const std::lock_guard lock(m_lock);
        // An empty pool leaves `canvas` null, and drawOn then allocates it. The pool grows to at
        // most the number of threads drawing at once.
        if (!m_canvases.empty()) {
            canvas = std::move(m_canvases.back());
            m_canvases.pop_back();
        }
    }
    std::optional<OverlayLayer> made = croppedLayer(overlay, t, size, canvas);
    {
        const std::lock_guard lock(m_lock);
        m_canvases.push_back(std::move(canvas));
        // Two threads that missed on the same key both draw; they store equal pixels, so it
        // doesn't matter which comes last.
        if (!key.empty()) {
            m_valid = true;
            m_key = std::move(key);
            m_size = size;
            m_layer = made;
        }
    }
    return made;
}

QImage composeFrame(QImage picture, double t, QSize renderSize, const FrameFunction& frame,
                    const CompositionOverlay* overlay, OverlayCache* cache) {
    if (frame) {
        picture = frame(std::move(picture), t, renderSize);
    }
    const double zoom = overlay ? overlay->zoom(t) : 1.0;
    const bool zoomed = zoom > kLeastZoom;
    std::optional<OverlayLayer> caption;
    if (overlay && cache) {
        caption = cache->layer(*overlay, t, renderSize);
    } else if (overlay) {
        if (auto image = overlayImage(*overlay, t, QSizeF(renderSize))) {
            caption = OverlayLayer{std::move(*image), QPoint(0, 0)};
        }
    }
    // A frame function may hand back another format, and the direct path below draws on this very
    // image and returns it.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) {
        picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Nothing to resample and the crop keeps everything: draw on the picture itself.
    if (!zoomed && picture.size() == renderSize) {
        if (caption) {
            QPainter painter(&picture);
            painter.drawImage(caption->at, caption->image);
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
        // QPainter applies the last transform first: centre to origin, scale, then back. On a
        // frame 1080 wide at zoom 1.2, x = 0 lands at 540 - 540 * 1.2 = -108, so 108 pixels fall
        // off each side.
        painter.translate(cx, cy);
        painter.scale(zoom, zoom);
        painter.translate(-cx, -cy);
    }
    painter.drawImage(0, 0, picture);
    painter.resetTransform();
    if (caption) {
        painter.drawImage(caption->at, caption->image);
    }
    painter.end();
    return out;
}

FrameFunction windowFunction(FrameWindow window) {
    return [window = std::move(window)](QImage picture, double t, QSize size) {
        const QRectF part = window(t);
        QImage placed(size, QImage::Format_ARGB32_Premultiplied);
        // An empty part would divide by zero below.
        if (placed.isNull() || part.isEmpty()) {
            throw KestrovaError(kFrameNotDrawn);
        }
        placed.fill(Qt::black);
        QPainter painter(&placed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The part's corner has to land on the origin. For part (480, 60, 540x960) of a 1920x1080
        // picture and a 1080x1920 frame, both scales are 2 and the picture goes to (-960, -120,
        // 3840x2160). Unequal scales stretch it.
        const double sx = size.width() / part.width();
        const double sy = size.height() / part.height();
        painter.drawImage(
            QRectF(-part.x() * sx, -part.y() * sy, picture.width() * sx, picture.height() * sy),
            picture);
        painter.end();
        return placed;
    };
}

bool canComposeRaw(const media::RawFrame& frame, double t, QSize renderSize,
                   const CompositionOverlay& overlay) {
    // Blending does no resampling, so the frame must already have the output size.
    return media::FrameBlender::canBlend(frame) &&
           QSize(frame.width(), frame.height()) == renderSize && overlay.zoom(t) <= kLeastZoom;
}

media::RawFrame composeRawFrame(const media::RawFrame& frame, double t, QSize renderSize,
                                const CompositionOverlay& overlay, OverlayCache& cache,
                                media::FrameBlender& blender) {
    const auto caption = cache.layer(overlay, t, renderSize);
    if (!caption) {
        return frame;
    }
    return blender.blend(frame, caption->image, caption->at);
}

media::RawFrame composeWindowFrame(const media::RawFrame& frame, const FrameWindow& window,
                                   double t, QSize renderSize, const CompositionOverlay* overlay,
                                   OverlayCache& cache, media::FrameCropper& cropper,
                                   media::FrameBlender& blender) {
    QRectF part = window(t);
    // A zoom about the frame's middle shows less of the window about its middle.
    if (const double zoom = overlay ? overlay->zoom(t) : 1.0; zoom > kLeastZoom) {
        // setSize keeps the top-left corner, so the middle is taken first and restored after. Part
        // (480, 60, 540x960) at zoom 1.2 becomes 450x800 at (525, 140).
        const QPointF middle = part.center();
        part.setSize(part.size() / zoom);
        part.moveCenter(middle);
    }
    media::RawFrame cropped = cropper.crop(frame, part, renderSize);
    const auto caption = overlay ? cache.layer(*overlay, t, renderSize) : std::nullopt;
    if (!caption) {
        return cropped;
    }
    return blender.blend(cropped, caption->image, caption->at);
}

} // namespace kestrova::VideoComposer
