#pragma once
// Cutting a window out of decoded 4:2:0 frames and scaling it to another size without leaving
// YUV, so a render loop that only reframes a video never goes to RGB and back. No FFmpeg type
// appears here.

#include "VideoFrames.h"

#include <QRectF>
#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::media {

class FramePool;

// Makes reframed copies of decoded frames. Their pixels come from a pool and are reused once
// every copy of a made frame is gone. Any thread, several at once; made frames may outlive
// the cropper.
class FrameCropper {
public:
    FrameCropper();
    ~FrameCropper();
    FrameCropper(const FrameCropper&) = delete;
    FrameCropper& operator=(const FrameCropper&) = delete;

    // Whether crop keeps the colours of `frame` in a frame of `size`: it is 8-bit planar
    // 4:2:0 in the studio range, and its YUV matrix is the one players assume for a video
    // `size` high (the result is read with that matrix once encoded).
    static bool canCrop(const RawFrame& frame, QSize size) noexcept;

    // The part `window` of `frame` (stored pixels, moved to whole pixels and kept inside the
    // frame) scaled to `size` (bicubic), with the frame's time and colour tags. Chroma keeps
    // its place for windows at odd pixels. Throws std::invalid_argument when !canCrop(frame,
    // size) or `window` is empty, std::bad_alloc without memory, KestrovaError when the
    // scaler fails.
    RawFrame crop(const RawFrame& frame, QRectF window, QSize size);

private:
    struct Scaler; // one scaler per window size and pixel parity
    std::mutex m_lock; // guards m_idle
    std::vector<std::unique_ptr<Scaler>> m_idle; // scalers no thread is using
    std::unique_ptr<FramePool> m_pool;
};

} // namespace kestrova::media
