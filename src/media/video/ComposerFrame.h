#pragma once
// What happens to one frame of a composition: the caller's frame function, the punch-in
// zoom, the crop to the render size and the overlay laid on top, in that order, on
// premultiplied ARGB images; or, for a decoded frame that needs only the overlay, the overlay
// blended into its 4:2:0 planes. Safe to call from any thread for distinct images.

#include "media/FrameBlender.h"
#include "media/FrameCropper.h"
#include "media/VideoFrames.h"

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kestrova::VideoComposer {

// The picture state drawn over a composition, such as captions. Built once and never
// changed afterwards, so every member may be called from any thread at the same time.
class CompositionOverlay {
public:
    virtual ~CompositionOverlay() = default;

    // Whether anything is ever drawn: a page, the progress bar or a hook.
    virtual bool hasContent() const = 0;
    // Whether a page is on screen at `t` seconds on the composition's timeline.
    virtual bool hasPage(double t) const = 0;
    virtual bool showsProgressBar() const = 0;
    virtual bool hasHook() const = 0;
    // The punch-in scale at `t`, at least 1.
    virtual double zoom(double t) const = 0;
    // Draws the moment `t` onto a transparent frame of `size` pixels. The painter's y axis
    // runs downwards from the top edge; positions measured upwards from the bottom edge
    // are turned around once, here (y = height - up).
    virtual void draw(QPainter& painter, double t, QSizeF size) const = 0;
    // Names the picture draw() makes at `t` on a frame of `size`: equal names at one size
    // draw the same pixels. Empty: not known, so it is drawn anew every time.
    virtual std::string pictureKey(double /*t*/, QSizeF /*size*/) const { return {}; }
};

// The caller's own step, run first on every source picture: takes the upright picture, the
// time in seconds on the composition's timeline and the render size; returns the picture
// to zoom, crop and overlay. Must be callable from any thread, for several frames at once.
using FrameFunction = std::function<QImage(QImage picture, double t, QSize renderSize)>;

// The part of the upright source picture, in its pixels, that fills the whole render frame
// at `t` seconds on the composition's timeline. Callable from any thread.
using FrameWindow = std::function<QRectF(double t)>;

// The frame function that scales the picture so that `window`'s part of it fills the render
// frame (smooth scaling, black where the picture does not reach).
FrameFunction windowFunction(FrameWindow window);

// Zoom factors up to this leave the picture as it is.
inline constexpr double kLeastZoom = 1.001;

// Until this instant (inclusive) a hook alone keeps the overlay on screen.
inline constexpr double kHookSeconds = 3.2;

// The overlay at `t` as a transparent image of `size` (each side truncated to whole
// pixels), or none when nothing would be drawn at that instant (no bitmap is made then).
// Throws KestrovaError when the bitmap cannot be made.
std::optional<QImage> overlayImage(const CompositionOverlay& overlay, double t, QSizeF size);

// The overlay's picture cut to the pixels it covers, with its place on the frame.
struct OverlayLayer {
    QImage image;
    QPoint at;
};

// Keeps the overlay's last picture while its pictureKey stays the same, so an unchanged
// caption is drawn once, not on every frame. Any thread.
class OverlayCache {
public:
    // The overlay at `t` on a frame of `size`, or none when nothing would be drawn. Throws
    // KestrovaError as overlayImage.
    std::optional<OverlayLayer> layer(const CompositionOverlay& overlay, double t, QSize size);

private:
    std::mutex m_lock;
    bool m_valid = false;
    std::string m_key;
    QSize m_size;
    std::optional<OverlayLayer> m_layer;
    std::vector<QImage> m_canvases; // frame-sized bitmaps free to draw on
};

// One output frame of `renderSize` from an upright source picture: frame function, zoom
// about the centre when the overlay asks for more than 1.001, crop to (0, 0, size), then
// the overlay source-over. Areas the picture does not cover are black. Throws KestrovaError
// when a bitmap cannot be made. With a cache the overlay's pictures are reused through it.
QImage composeFrame(QImage picture, double t, QSize renderSize, const FrameFunction& frame,
                    const CompositionOverlay* overlay, OverlayCache* cache = nullptr);

// Whether composeRawFrame can make the frame at `t` from `frame`, a decoded frame of an
// upright source without a frame function: it is planar 4:2:0 of the render size and the
// overlay does not zoom at `t`.
bool canComposeRaw(const media::RawFrame& frame, double t, QSize renderSize,
                   const CompositionOverlay& overlay);

// The frame composeFrame makes from the same picture, without leaving YUV: the overlay's
// picture at `t` blended into a copy of `frame` by `blender`, or `frame` itself when nothing
// is drawn at `t`. Only where canComposeRaw. Throws KestrovaError as composeFrame.
media::RawFrame composeRawFrame(const media::RawFrame& frame, double t, QSize renderSize,
                                const CompositionOverlay& overlay, OverlayCache& cache,
                                media::FrameBlender& blender);

// The frame composeFrame makes from the same picture with windowFunction(window), without
// leaving YUV: the window (narrowed about its middle by the overlay's zoom at `t`) cut out of
// `frame`, a decoded frame of an upright source, and scaled by `cropper`, then the overlay's
// picture blended in. Only where FrameCropper::canCrop(frame, renderSize). Throws
// KestrovaError as composeFrame.
media::RawFrame composeWindowFrame(const media::RawFrame& frame, const FrameWindow& window,
                                   double t, QSize renderSize, const CompositionOverlay* overlay,
                                   OverlayCache& cache, media::FrameCropper& cropper,
                                   media::FrameBlender& blender);

} // namespace kestrova::VideoComposer
