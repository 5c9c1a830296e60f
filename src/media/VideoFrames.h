#pragma once
// Decoded pictures of a video as upright images: frame by frame, or the frame shown at a
// time. For GIFs, thumbnails and per-frame render loops. A render loop that leaves a frame
// as it is, or only lays a picture over it (FrameBlender), takes it raw (rawFrameAt) and
// hands it to VideoEncoder::addFrame, with no trip through RGB.
//
//   VideoDecoder frames(file, {.maxWidth = 480}, reporter.context());
//   while (auto frame = frames.next()) { reporter.checkCancelled(); use(frame->image); }
//
// One decoder belongs to one thread at a time. No FFmpeg type appears here.

#include "core/RunContext.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace kestrova::media {

struct FrameDecodeOptions {
    // The upright picture is scaled down (never up) to fit within these, aspect kept;
    // 0 leaves that side free.
    int maxWidth = 0;
    int maxHeight = 0;
    // Format_RGBA8888 or Format_ARGB32_Premultiplied (pictures are opaque, so the two hold
    // the same colours).
    QImage::Format format = QImage::Format_RGBA8888;
    // Decode only the frames later ones are predicted from, for a reader that samples a few
    // pictures and needs no exact frame: much less work; the frame shown at a time is then
    // the last such frame at or before it.
    bool referenceFramesOnly = false;
};

struct DecodedFrame {
    QImage image;    // in the options' format, upright (display matrix applied), colours
                     // converted with the video's own YUV matrix and range
    double time = 0; // seconds from the start of the file
};

// A decoded picture exactly as the decoder made it: stored size and orientation (no display
// matrix applied), the codec's pixel format and colours. Copies share the pixels, which
// stay valid for as long as any copy lives.
class RawFrame {
public:
    RawFrame();
    ~RawFrame();
    RawFrame(const RawFrame&);
    RawFrame& operator=(const RawFrame&);

    double time() const noexcept; // seconds from the start of the file
    int width() const noexcept;   // as stored
    int height() const noexcept;

    // Read-only rows of one plane as stored (0: luma, then the chroma planes of planar YUV),
    // valid while this frame lives; `data` is null for a plane the format lacks.
    struct Plane {
        const uint8_t* data = nullptr;
        int stride = 0; // bytes from one row's start to the next
    };
    Plane plane(int index) const noexcept;

private:
    friend class VideoDecoder;
    friend class VideoEncoder;
    friend class FrameConverter;
    friend class FrameBlender;
    friend class FrameCropper;
    struct Data; // defined inside the media layer
    std::shared_ptr<const Data> m;
};

// A YUV picture decoded elsewhere (a player's frame), with the colours it is tagged with.
struct YuvPicture {
    enum class Layout { yuv420p, yuv422p, yuv444p, nv12, nv21 };
    enum class Matrix { unknown, bt601, bt709, bt2020 };
    Layout layout = Layout::yuv420p;
    int width = 0;
    int height = 0;
    RawFrame::Plane planes[3];       // luma, then chroma (one interleaved plane for nv12/nv21)
    Matrix matrix = Matrix::unknown; // unknown: the one players assume for the height
    bool fullRange = false;
};

// `picture` as an opaque Format_ARGB32_Premultiplied image, read with its own matrix and
// range as VideoDecoder reads files. Null for a size of 0.
QImage yuvToImage(const YuvPicture& picture);

class VideoDecoder {
public:
    // Opens the first video stream. Throws KestrovaError ("… isn't a media file Kestrova can
    // read.", "This file has no video track.", "… is too large to open. …" beyond the
    // picture limit of MediaProbe.h, checked before anything is decoded) or Cancelled.
    VideoDecoder(const std::filesystem::path& file, const FrameDecodeOptions& options,
                 const RunContext& context = {});
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    double duration() const noexcept; // seconds; 0 when unknown
    double fps() const noexcept;      // average rate; 0 when unknown
    int outputWidth() const noexcept; // size of the images handed out
    int outputHeight() const noexcept;

    // The next frame in presentation order; none at the end. Cancellable per packet.
    std::optional<DecodedFrame> next();
    // The frame shown at `seconds`: the last one starting at or before it (the first frame
    // for earlier times, the last frame past the end); none when nothing decodes. Seeks
    // only when `seconds` lies behind the position or far ahead of it.
    std::optional<DecodedFrame> frameAt(double seconds);
    // The same frame as frameAt, left as decoded (neither scaled, turned nor converted).
    std::optional<RawFrame> rawFrameAt(double seconds);
    // A raw frame of this video (changed or not) as frameAt would hand it out: scaled,
    // upright and converted to the options' format.
    QImage picture(const RawFrame& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova::media
