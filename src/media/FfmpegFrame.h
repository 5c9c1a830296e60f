#pragma once
// Internal to the media layer: the decoded frame behind a RawFrame, and the YUV matrix and
// range used when frames go to RGB and back, so colours do not shift on the way.

#include "FfmpegHandles.h"
#include "VideoFrames.h"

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

// Sets `scaler` (YUV to RGB) to read a frame with its own matrix and range and write
// full-range RGB.
inline void readFrameColours(SwsContext* scaler, const AVFrame* frame) {
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB) {
        space = guessedColourSpace(frame->height);
    }
    const int* coefficients = sws_getCoefficients(space);
    const bool full = frame->color_range == AVCOL_RANGE_JPEG ||
                      frame->format == AV_PIX_FMT_YUVJ420P ||
                      frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    // Fails harmlessly for frames that are not YUV; their conversion needs no matrix.
    sws_setColorspaceDetails(scaler, coefficients, full ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
}

// Sets `scaler` (RGB to YUV) to write studio-range YUV with the matrix players assume for an
// untagged video `height` lines high.
inline void writeFrameColours(SwsContext* scaler, int height) {
    const int* coefficients = sws_getCoefficients(guessedColourSpace(height));
    sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
}

} // namespace kestrova::media
