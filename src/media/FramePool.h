#pragma once
// Internal to the media layer: frames whose pixels come from FFmpeg's buffer pool, for the
// frame makers that copy decoded frames over and over (cropping, blending).

#include "FfmpegHandles.h"

#include <mutex>

namespace kestrova::media {

// Makes frames of one size at a time; their pixels are reused once every reference to a
// made frame is gone. Any thread, several at once; made frames may outlive the pool.
class FramePool {
public:
    // A frame of `format`, `width` × `height`, rows aligned to kRowAlign, its pixels not
    // set. Throws std::bad_alloc.
    FramePtr make(AVPixelFormat format, int width, int height);

private:
    std::mutex m_lock;
    BufferPoolPtr m_buffers;
    int m_bytes = 0; // of each buffer of m_buffers
};

} // namespace kestrova::media
