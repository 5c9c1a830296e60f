#pragma once
// Decoded pictures of a video as upright images: frame by frame, or the frame shown at a
// time. For GIFs, thumbnails and per-frame render loops.
//
//   VideoDecoder frames(file, {.maxWidth = 480}, reporter.context());
//   while (auto frame = frames.next()) { reporter.checkCancelled(); use(frame->image); }
//
// One decoder belongs to one thread at a time. No FFmpeg type appears here.

#include "core/RunContext.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>

namespace kestrova::media {

struct FrameDecodeOptions {
    // The upright picture is scaled down (never up) to fit within these, aspect kept;
    // 0 leaves that side free.
    int maxWidth = 0;
    int maxHeight = 0;
};

struct DecodedFrame {
    QImage image;    // Format_RGBA8888, upright (display matrix applied)
    double time = 0; // seconds from the start of the file
};

class VideoDecoder {
public:
    // Opens the first video stream. Throws KestrovaError ("… isn't a media file Kestrova can
    // read.", "This file has no video track.") or Cancelled.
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

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova::media
