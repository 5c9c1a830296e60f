#pragma once
// Internal to the media layer: the decoded frame behind a RawFrame, and the YUV matrix and
// range used when frames go to RGB and back, so colours do not shift on the way.

#include "FfmpegHandles.h"
#include "VideoFrames.h"

#include <cstring>
#include <new>

namespace kestrova::media {

struct RawFrame::Data {
    FramePtr frame; // a reference to the decoder's buffers
    double time = 0;
};

// The YUV matrix of a frame `height` lines high that names none: BT.709 from 720 lines on,
// else BT.601, as players assume.
inline int guessedColourSpace(int height) {
    return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

// The YUV matrix of a decoded frame: its own, else the one players assume for its height.
inline int frameColourSpace(const AVFrame* frame) {
    const int space = frame->colorspace;
    return space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB
               ? guessedColourSpace(frame->height)
               : space;
}

// Whether a decoded frame's YUV uses the full 0-255 range rather than the studio range.
inline bool isFullRange(const AVFrame* frame) {
    return frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
           frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
}

// Sets `scaler` (YUV to RGB) to read a frame with its own matrix and range and write
// full-range RGB.
inline void readFrameColours(SwsContext* scaler, const AVFrame* frame) {
    const int* coefficients = sws_getCoefficients(frameColourSpace(frame));
    // Fails harmlessly for frames that are not YUV; their conversion needs no matrix.
    sws_setColorspaceDetails(scaler, coefficients, isFullRange(frame) ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
}

// Sets `scaler` (RGB to YUV) to write studio-range YUV with the matrix players assume for an
// untagged video `height` lines high.
inline void writeFrameColours(SwsContext* scaler, int height) {
    const int* coefficients = sws_getCoefficients(guessedColourSpace(height));
    sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
}

// FFmpeg's colour converters read and write pictures in whole SIMD blocks, so a row whose
// width is not a multiple of the block is overrun by up to a block. Rows padded to a
// multiple of this many bytes hold the overrun.
inline constexpr int kRowAlign = 64;

// Whether every row of the 32-bit `image` has room for a converter's overrun.
inline bool hasPaddedRows(const QImage& image) {
    const qsizetype row = qsizetype(image.width()) * 4;
    return image.bytesPerLine() >= (row + kRowAlign - 1) / kRowAlign * kRowAlign;
}

// A 32-bit picture of `width` × `height` in `format` with padded rows, for a converter to
// write into. The pixels live in an FFmpeg buffer freed with the last copy of the image.
inline QImage paddedImage(int width, int height, QImage::Format format) {
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), kRowAlign) < 0) {
        throw std::bad_alloc();
    }
    AVFrame* owner = frame.get();
    QImage image(
        owner->data[0], width, height, owner->linesize[0], format,
        [](void* f) {
            auto* done = static_cast<AVFrame*>(f);
            av_frame_free(&done);
        },
        owner);
    if (image.isNull()) {
        throw std::bad_alloc(); // the frame is still ours and freed here
    }
    frame.release();
    return image;
}

// `image` itself when its rows are padded, else a padded copy, for a converter to read.
inline QImage withPaddedRows(const QImage& image) {
    if (hasPaddedRows(image)) {
        return image;
    }
    QImage padded = paddedImage(image.width(), image.height(), image.format());
    const size_t row = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(padded.scanLine(y), image.constScanLine(y), row);
    }
    return padded;
}

} // namespace kestrova::media
