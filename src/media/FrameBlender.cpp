#include "FrameBlender.h"

#include "FfmpegFrame.h"
#include "FramePool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrova::media {
namespace {

// Weights in 16-bit fixed point that turn premultiplied 8-bit red, green, blue and alpha
// into what a picture adds to one YUV sample.
struct Weights {
    int r = 0, g = 0, b = 0, a = 0;

    int of(int red, int green, int blue, int alpha) const {
        return r * red + g * green + b * blue + a * alpha;
    }
};

struct YuvWeights {
    Weights y, u, v;
};

YuvWeights weightsFor(const AVFrame* frame) {
    // The converter's own table, which holds 2(1 - Kr) and 2(1 - Kb) scaled to the studio
    // range: drawing uses the matrix the frame is read back with.
    const int* table = sws_getCoefficients(frameColourSpace(frame));
    const double kr = 1 - table[0] * 224.0 / (2 * 255.0 * 65536);
    const double kb = 1 - table[1] * 224.0 / (2 * 255.0 * 65536);
    const double kg = 1 - kr - kb;
    const bool full = isFullRange(frame);
    const double lumaScale = full ? 1.0 : 219.0 / 255;
    const double chromaScale = full ? 1.0 : 224.0 / 255;
    const auto fixed = [](double value) { return int(std::lround(value * 65536)); };
    YuvWeights w;
    // The offsets (16 for studio-range luma, 128 for chroma) count in proportion to alpha,
    // so a transparent pixel adds nothing.
    w.y = {fixed(lumaScale * kr), fixed(lumaScale * kg), fixed(lumaScale * kb),
           fixed((full ? 0.0 : 16.0) / 255)};
    const double u = chromaScale / (2 * (1 - kb));
    w.u = {fixed(-kr * u), fixed(-kg * u), fixed((1 - kb) * u), fixed(128.0 / 255)};
    const double v = chromaScale / (2 * (1 - kr));
    w.v = {fixed((1 - kr) * v), fixed(-kg * v), fixed(-kb * v), fixed(128.0 / 255)};
    return w;
}

// A sample under `count` picture pixels: `added` is what they add (fixed point, summed),
// `alpha` their summed alpha. 257 / 65536 stands for 1 / 255.
uint8_t blended(uint8_t sample, int added, int alpha, int count) {
    const int64_t total = int64_t(added) + int64_t(255 * count - alpha) * sample * 257;
    const int64_t value = (total + count * 32768) / (count * 65536);
    return uint8_t(std::clamp<int64_t>(value, 0, 255));
}

// The part of the frame the picture covers, in frame pixels.
struct Covered {
    int left, top, right, bottom;
};

void blendLuma(AVFrame* out, const QImage& picture, QPoint at, const Covered& c,
               const YuvWeights& w) {
    for (int y = c.top; y < c.bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y - at.y()));
        uint8_t* luma = out->data[0] + ptrdiff_t(y) * out->linesize[0];
        for (int x = c.left; x < c.right; ++x) {
            const QRgb pixel = line[x - at.x()];
            const int alpha = qAlpha(pixel);
            if (alpha == 0) {
                continue;
            }
            luma[x] =
                blended(luma[x], w.y.of(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha), alpha, 1);
        }
    }
}

// Each chroma sample takes the mean of the picture over the pixels it covers; pixels
// the picture leaves out count as transparent.
void blendChroma(AVFrame* out, const QImage& picture, QPoint at, const Covered& c,
                 const YuvWeights& w) {
    const int width = out->width;
    const int height = out->height;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    for (int cy = c.top / 2; cy < std::min(chromaHeight, (c.bottom + 1) / 2); ++cy) {
        uint8_t* u = out->data[1] + ptrdiff_t(cy) * out->linesize[1];
        uint8_t* v = out->data[2] + ptrdiff_t(cy) * out->linesize[2];
        for (int cx = c.left / 2; cx < std::min(chromaWidth, (c.right + 1) / 2); ++cx) {
            int red = 0, green = 0, blue = 0, alpha = 0, count = 0;
            for (int y = 2 * cy; y < std::min(height, 2 * cy + 2); ++y) {
                for (int x = 2 * cx; x < std::min(width, 2 * cx + 2); ++x) {
                    ++count;
                    if (y < c.top || y >= c.bottom || x < c.left || x >= c.right) {
                        continue;
                    }
                    const QRgb pixel = reinterpret_cast<const QRgb*>(
                        picture.constScanLine(y - at.y()))[x - at.x()];
                    red += qRed(pixel);
                    green += qGreen(pixel);
                    blue += qBlue(pixel);
                    alpha += qAlpha(pixel);
                }
            }
            if (alpha == 0) {
                continue;
            }
            u[cx] = blended(u[cx], w.u.of(red, green, blue, alpha), alpha, count);
            v[cx] = blended(v[cx], w.v.of(red, green, blue, alpha), alpha, count);
        }
    }
}

} // namespace

FrameBlender::FrameBlender() : m_pool(std::make_unique<FramePool>()) {}
FrameBlender::~FrameBlender() = default;

bool FrameBlender::canBlend(const RawFrame& frame) noexcept {
    return frame.m && (frame.m->frame->format == AV_PIX_FMT_YUV420P ||
                       frame.m->frame->format == AV_PIX_FMT_YUVJ420P);
}

RawFrame FrameBlender::blend(const RawFrame& frame, const QImage& picture, QPoint at) {
    if (!canBlend(frame) || picture.format() != QImage::Format_ARGB32_Premultiplied) {
        throw std::invalid_argument("FrameBlender: not a 4:2:0 frame and premultiplied picture");
    }
    const AVFrame* source = frame.m->frame.get();
    const Covered covered{std::max(0, at.x()), std::max(0, at.y()),
                          std::min(source->width, at.x() + picture.width()),
                          std::min(source->height, at.y() + picture.height())};
    if (covered.left >= covered.right || covered.top >= covered.bottom) {
        return frame;
    }

    // The decoder keeps its frames for predicting later ones: they are never written to.
    auto data = std::make_shared<RawFrame::Data>();
    data->time = frame.m->time;
    data->frame = m_pool->make(AVPixelFormat(source->format), source->width, source->height);
    if (av_frame_copy(data->frame.get(), source) < 0 ||
        av_frame_copy_props(data->frame.get(), source) < 0) {
        throw std::bad_alloc();
    }
    const YuvWeights w = weightsFor(source);
    blendLuma(data->frame.get(), picture, at, covered, w);
    blendChroma(data->frame.get(), picture, at, covered, w);
    RawFrame result;
    result.m = std::move(data);
    return result;
}

} // namespace kestrova::media
