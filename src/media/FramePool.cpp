/*
 * Gives each frame one pooled buffer that holds all its planes. The lock covers choosing the pool
 * and taking a buffer; the frame is filled in outside it.
 */
#include "FramePool.h"

#include "FfmpegFrame.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <new>

namespace kestrova::media {

FramePtr FramePool::make(AVPixelFormat format, int width, int height) {
    const int bytes = av_image_get_buffer_size(format, width, height, kRowAlign);
    if (bytes < 0) {
        throw std::bad_alloc();
    }
    FramePtr frame = makeFrame();
    AVFrame* out = frame.get();
    {
        const std::lock_guard lock(m_lock);
        // Only the byte count is compared, so formats or shapes that need equally large buffers
        // share a pool.
        if (!m_buffers || m_bytes != bytes) {
            // A pool per frame size; frames of the old size return their buffers to it.
            BufferPoolPtr buffers(av_buffer_pool_init(size_t(bytes), nullptr));
            if (!buffers) {
                throw std::bad_alloc();
            }
            m_buffers = std::move(buffers);
            m_bytes = bytes;
        }
        out->buf[0] = av_buffer_pool_get(m_buffers.get()); // owned by the frame
    }
    if (!out->buf[0]) {
        throw std::bad_alloc();
    }
    out->format = format;
    out->width = width;
    out->height = height;
    // Points the planes into the one buffer. The alignment must match the size computation above,
    // or the rows could run past its end.
    if (av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, format, width, height,
                             kRowAlign) < 0) {
        throw std::bad_alloc();
    }
    return frame;
}

} // namespace kestrova::media
