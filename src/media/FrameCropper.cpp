/*
 * Scales a window of a 4:2:0 frame by starting the scaler's plane pointers at the window's first
 * pixel, so no cut-out copy is made first. crop checks canCrop itself, takes its output frame from
 * the pool, then borrows a matching scaler from m_idle or builds one. Scaling runs outside the
 * lock, and the scaler goes back to the list afterwards.
 */
#include "FrameCropper.h"

#include "FfmpegFrame.h"
#include "FramePool.h"

#include "core/KestrovaError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrova::media {
namespace {

// Where the scaler places 4:2:0 chroma in its 2 × 2 block, in 1/256 luma pixel, when told
// nothing. A window from an odd pixel starts a luma pixel into its first chroma block.
constexpr int kChromaPlace = 128;
// Scalers kept for windows of other sizes (a punch-in changes the size on every frame).
constexpr size_t kIdleScalers = 8;

// Compares the four coefficients rather than the ids, so two colour spaces with different ids but
// equal tables count as the same.
bool sameMatrix(int a, int b) {
    const int* x = sws_getCoefficients(a);
    const int* y = sws_getCoefficients(b);
    return std::equal(x, x + 4, y);
}

} // namespace

// The values below the context are the key it was set up with. Parity belongs to it because the
// chroma position is fixed when the context is initialised.
struct FrameCropper::Scaler {
    SwsPtr sws;
    int width = 0; // of the window
    int height = 0;
    QSize size;
    bool oddX = false;
    bool oddY = false;

    bool serves(int w, int h, QSize s, bool x, bool y) const {
        return width == w && height == h && size == s && oddX == x && oddY == y;
    }
};

FrameCropper::FrameCropper() : m_pool(std::make_unique<FramePool>()) {}
FrameCropper::~FrameCropper() = default;

bool FrameCropper::canCrop(const RawFrame& frame, QSize size) noexcept {
    if (!frame.m || size.width() < 1 || size.height() < 1) {
        return false;
    }
    const AVFrame* f = frame.m->frame.get();
    return f->format == AV_PIX_FMT_YUV420P && !isFullRange(f) &&
           sameMatrix(frameColourSpace(f), guessedColourSpace(size.height()));
}

RawFrame FrameCropper::crop(const RawFrame& frame, QRectF window, QSize size) {
    if (!canCrop(frame, size) || !(window.width() > 0 && window.height() > 0)) {
        // Written as a negated > 0 test so that a NaN width or height is refused too.
        throw std::invalid_argument("FrameCropper: not a croppable frame and window");
    }
    const AVFrame* source = frame.m->frame.get();
    // The size is clamped before the position, so the upper bound for x and y can't go negative. A
    // window that sticks out is moved, not cut: 100 wide at x = 1900 in a 1920 frame starts at
    // 1820.
    const int w = std::clamp(int(std::lround(window.width())), 1, source->width);
    const int h = std::clamp(int(std::lround(window.height())), 1, source->height);
    const int x = std::clamp(int(std::lround(window.x())), 0, source->width - w);
    const int y = std::clamp(int(std::lround(window.y())), 0, source->height - h);
    const bool oddX = x % 2 != 0;
    const bool oddY = y % 2 != 0;

    auto data = std::make_shared<RawFrame::Data>();
    data->time = frame.m->time;
    data->frame = m_pool->make(AV_PIX_FMT_YUV420P, size.width(), size.height());
    AVFrame* out = data->frame.get();
    if (av_frame_copy_props(out, source) < 0) {
        throw std::bad_alloc();
    }
    // Taken out of the list while in use, since a scaling context keeps working state that two
    // threads must not share.
    std::unique_ptr<Scaler> scaler;
    {
        const std::lock_guard lock(m_lock);
        const auto idle = std::find_if(m_idle.begin(), m_idle.end(), [&](const auto& s) {
            return s->serves(w, h, size, oddX, oddY);
        });
        if (idle != m_idle.end()) {
            scaler = std::move(*idle);
            m_idle.erase(idle);
        }
    }

    if (!scaler) {
        scaler = std::make_unique<Scaler>();
        scaler->sws.reset(sws_alloc_context());
        SwsContext* made = scaler->sws.get();
        if (!made) {
            throw std::bad_alloc();
        }
        av_opt_set_int(made, "srcw", w, 0);
        av_opt_set_int(made, "srch", h, 0);
        av_opt_set_int(made, "src_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(made, "dstw", size.width(), 0);
        av_opt_set_int(made, "dsth", size.height(), 0);
        av_opt_set_int(made, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(made, "sws_flags", SWS_BICUBIC, 0);
        // For x = 5 the first chroma sample covers luma 4 and 5, so its block starts one pixel
        // before the window: 128 - 256 = -128. The output starts on an even pixel and keeps 128.
        av_opt_set_int(made, "src_h_chr_pos", oddX ? kChromaPlace - 256 : kChromaPlace, 0);
        av_opt_set_int(made, "src_v_chr_pos", oddY ? kChromaPlace - 256 : kChromaPlace, 0);
        av_opt_set_int(made, "dst_h_chr_pos", kChromaPlace, 0);
        av_opt_set_int(made, "dst_v_chr_pos", kChromaPlace, 0);
        if (sws_init_context(made, nullptr, nullptr) < 0) {
            throw std::bad_alloc();
        }
        scaler->width = w;
        scaler->height = h;
        scaler->size = size;
        scaler->oddX = oddX;
        scaler->oddY = oddY;
    }
    // Halving rounds down to the block that holds the first pixel: x = 5, y = 3 starts chroma at
    // column 2, row 1.
    const uint8_t* planes[4] = {source->data[0] + ptrdiff_t(y) * source->linesize[0] + x,
                                source->data[1] + ptrdiff_t(y / 2) * source->linesize[1] + x / 2,
                                source->data[2] + ptrdiff_t(y / 2) * source->linesize[2] + x / 2,
                                nullptr};
    const int strides[4] = {source->linesize[0], source->linesize[1], source->linesize[2], 0};
    const int rows = sws_scale(scaler->sws.get(), planes, strides, 0, h, out->data, out->linesize);
    {
        const std::lock_guard lock(m_lock);
        // Newest at the back, so the scaler returned longest ago is dropped once there are nine.
        m_idle.push_back(std::move(scaler));
        if (m_idle.size() > kIdleScalers) {
            m_idle.erase(m_idle.begin());
        }
    }
    if (rows <= 0) {
        throw KestrovaError("A frame of the video could not be scaled.");
    }
    RawFrame result;
    result.m = std::move(data);
    return result;
}

} // namespace kestrova::media
