#pragma once
// Drawing a picture straight into a decoded 4:2:0 frame, so a frame that only gets something
// laid on top never goes to RGB and back. No FFmpeg type appears here.

#include "VideoFrames.h"

#include <QImage>
#include <QPoint>

#include <memory>

namespace kestrova::media {

class FramePool;

// Makes drawn-on copies of decoded frames. Their pixels come from a pool and are reused once
// every copy of a made frame is gone, so a render loop does not allocate a frame each time.
// Any thread, several at once; made frames may outlive the blender.
class FrameBlender {
public:
    FrameBlender();
    ~FrameBlender();
    FrameBlender(const FrameBlender&) = delete;
    FrameBlender& operator=(const FrameBlender&) = delete;

    // Whether blend can draw on `frame`: 8-bit planar YUV 4:2:0.
    static bool canBlend(const RawFrame& frame) noexcept;

    // A copy of `frame` with the Format_ARGB32_Premultiplied `picture` laid over it
    // source-over, its top-left corner at `at` in stored pixels (what lies outside the frame
    // is cut off); `frame` itself when nothing of the picture lies on it. The picture's
    // colours are turned into YUV with the frame's own matrix and range, as VideoDecoder
    // reads them; luma is blended per pixel, chroma per 2 × 2 block over the picture's box
    // widened to even edges, and every sample outside that box keeps its value. `frame` is
    // not changed. Throws std::invalid_argument when !canBlend(frame) or the picture has
    // another format, std::bad_alloc without memory.
    RawFrame blend(const RawFrame& frame, const QImage& picture, QPoint at);

private:
    std::unique_ptr<FramePool> m_pool;
};

} // namespace kestrova::media
