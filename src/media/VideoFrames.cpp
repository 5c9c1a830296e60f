/*
 * Decodes the first video stream of a file, either frame by frame or by time, and turns frames
 * into upright images. Requests by time go through Impl::locate, which keeps two frames: the one
 * being shown and the one decoded after it, whose time proves that the first is still current.
 * next() draws on the same pair, so the two ways of reading can be mixed without losing a frame.
 * Decoding only moves forward; going back, or far ahead, takes a seek that empties both slots. A
 * RawFrame holds its own reference to the pixels and outlasts the decoder's position. yuvToImage
 * stands apart and converts planes supplied by the caller.
 */
#include "VideoFrames.h"

#include "FfmpegFrame.h"
#include "MediaProbe.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <QTransform>

#include <cmath>

namespace kestrova::media {

namespace {
// Ahead by more than this, seeking beats decoding through.
constexpr double kSeekAhead = 3.0;
} // namespace

struct VideoDecoder::Impl {
    Impl(const std::filesystem::path& file, const RunContext& c)
        : context(c), input(Input::open(file, c)) {}

    RunContext context;
    Input input;
    int index = -1;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet = makePacket();
    FramePtr current = makeFrame(); // the latest frame at or before the asked time
    FramePtr ahead = makeFrame();   // a frame decoded past the asked time, kept for later
    // The flags, not the frames, say whether a slot counts: seek() clears them and leaves the old
    // frames in place.
    bool hasCurrent = false;
    bool hasAhead = false;
    bool demuxDone = false;
    bool decoderDone = false;
    // In the stream's time base. Subtracted when reading times and added when seeking, so callers
    // work in seconds from the start of the file.
    int64_t origin = 0; // stream timestamp of the file's time 0
    int rotation = 0;
    int outWidth = 0; // upright output size
    int outHeight = 0;
    double duration = 0;
    double fps = 0;
    QImage::Format format = QImage::Format_RGBA8888;
    SwsPtr sws;
    int swsW = 0, swsH = 0, swsFormat = -1;
    // Timestamp of the frame that `image` was made from. Both survive a seek, so returning to the
    // same frame needs no new conversion.
    int64_t imagePts = AV_NOPTS_VALUE;
    QImage image;

    // With a time base of 1/90000 and an origin of 126000, timestamp 129000 is 3000 / 90000 =
    // 0.033 s. A frame without a timestamp counts as time 0.
    double timeOf(const AVFrame* f) const {
        const int64_t ts = f->best_effort_timestamp;
        return ts == AV_NOPTS_VALUE ? 0.0 : seconds(ts - origin, stream->time_base);
    }
    bool decodeOne(AVFrame* into);
    QImage toImage(const AVFrame* f);
    DecodedFrame convert(AVFrame* f);
    void seek(double t);
    AVFrame* locate(double t);
};

// Decodes the next frame into `into`; false at the end.
bool VideoDecoder::Impl::decodeOne(AVFrame* into) {
    // Asks the decoder for a frame before giving it more input, since one packet can release
    // several frames or none. EAGAIN means it needs another packet. `into` loses its old content
    // even when the end is reached, so a caller that wants to keep its last frame must pass a
    // different one.
    while (!decoderDone) {
        av_frame_unref(into);
        int rc = avcodec_receive_frame(decoder.get(), into);
        if (rc == 0) {
            return true;
        }
        if (rc == AVERROR_EOF) {
            decoderDone = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            check(rc, "decode video", kVideoUnreadable);
        }
        context.checkCancelled();
        if (demuxDone) {
            // A null packet tells the decoder that no more input comes; it then gives out the
            // frames it held back for reordering and ends with AVERROR_EOF.
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        demuxDone = !feedDecoder(input, decoder.get(), packet.get(), index, context, "video",
                                 kVideoUnreadable);
    }
    return false;
}

QImage VideoDecoder::Impl::toImage(const AVFrame* f) {
    // The scaler works on the picture as stored and the rotation comes after. A 1920 × 1080 stream
    // turned by 90 has an upright size of 1080 × 1920, so the sides are swapped back to scale to
    // 1920 × 1080 here.
    const bool turned = rotation == 90 || rotation == 270;
    const int w = turned ? outHeight : outWidth;
    const int h = turned ? outWidth : outHeight;
    // The output size and format are fixed once the decoder is constructed, so only the source's
    // size and format can make the scaler stale.
    if (!sws || swsW != f->width || swsH != f->height || swsFormat != f->format) {
        // Format_ARGB32_Premultiplied is 0xAARRGGBB in native byte order, as RGB32 is.
        const AVPixelFormat rgb =
            format == QImage::Format_ARGB32_Premultiplied ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGBA;
        sws.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), w, h, rgb,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws) {
            throw KestrovaError(kVideoUnreadable);
        }
        swsW = f->width;
        swsH = f->height;
        swsFormat = f->format;
    }
    // Read for each frame, because colour information can change in mid-stream while size and
    // format, which decide on the scaler, stay the same.
    readFrameColours(sws.get(), f);
    QImage stored = paddedImage(w, h, format);
    uint8_t* dst[1] = {stored.bits()};
    const int dstStride[1] = {int(stored.bytesPerLine())};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    return rotation == 0 ? stored : stored.transformed(QTransform().rotate(rotation));
}

// Keeps the last image so that repeated requests within one frame's time share it: in a 25 fps
// clip, 1.00, 1.01 and 1.02 s all give the frame at 1.00 s, converted once.
DecodedFrame VideoDecoder::Impl::convert(AVFrame* f) {
    const double time = timeOf(f);
    if (f->best_effort_timestamp == imagePts && !image.isNull()) {
        return {image, time};
    }
    image = toImage(f);
    imagePts = f->best_effort_timestamp;
    return {image, time};
}

// Lands on a key frame at or before `t` as a rule, so the caller still has to decode forward to
// the exact frame. Both slots are empty afterwards.
void VideoDecoder::Impl::seek(double t) {
    const int64_t target = origin + int64_t(t / av_q2d(stream->time_base));
    // If no position can be found for the target, decoding restarts from the beginning of the
    // file, which is slower but still reaches `t`.
    if (av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(input.get(), index, origin, AVSEEK_FLAG_BACKWARD);
    }
    // Drops frames from the old position and also ends the drained state, in which the decoder
    // would accept no further packets.
    avcodec_flush_buffers(decoder.get());
    demuxDone = false;
    decoderDone = false;
    hasCurrent = false;
    hasAhead = false;
}

VideoDecoder::VideoDecoder(const std::filesystem::path& file, const FrameDecodeOptions& options,
                           const RunContext& context)
    : m(std::make_unique<Impl>(file, context)) {
    AVFormatContext* format = m->input.get();
    m->index = firstStream(format, AVMEDIA_TYPE_VIDEO);
    if (m->index < 0) {
        throw KestrovaError("This file has no video track.");
    }
    // Packets of the other streams are dropped while demuxing, which saves reading sound that
    // nobody decodes.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != m->index) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (options.format != QImage::Format_RGBA8888 &&
        options.format != QImage::Format_ARGB32_Premultiplied) {
        throw std::invalid_argument("VideoDecoder: unsupported image format");
    }
    m->format = options.format;
    m->stream = format->streams[m->index];
    const MediaFacts facts = probe(m->input);
    checkPictureSize(facts, file);
    m->decoder = openDecoder(m->stream);
    // Skips frames that no other frame depends on. The remaining ones still decode correctly, but
    // a request by time may then get an earlier frame.
    if (options.referenceFramesOnly) {
        m->decoder->skip_frame = AVDISCARD_NONREF;
    }
    // The container's start, not the stream's: a start_time of 1400000 µs becomes 126000 at
    // 1/90000. Video that begins later than the sound therefore has a first frame later than 0.
    m->origin = format->start_time == AV_NOPTS_VALUE
                    ? 0
                    : av_rescale_q(format->start_time, AV_TIME_BASE_Q, m->stream->time_base);
    m->duration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0.0;
    const AVRational rate = m->stream->avg_frame_rate;
    m->fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    m->rotation = facts.video ? facts.video->rotation : 0;
    const double dw = facts.video ? facts.video->displayWidth : m->stream->codecpar->width;
    const double dh = facts.video ? facts.video->displayHeight : m->stream->codecpar->height;
    if (dw < 1 || dh < 1) {
        throw KestrovaError(kVideoUnreadable);
    }
    // Starts at 1 and only shrinks, so a small video is not enlarged. Both limits hold and the
    // shape is kept: 1920 × 1080 within 1280 × 500 takes the smaller of 0.667 and 0.463 and gives
    // 889 × 500.
    double scale = 1.0;
    if (options.maxWidth > 0) {
        scale = std::min(scale, options.maxWidth / dw);
    }
    if (options.maxHeight > 0) {
        scale = std::min(scale, options.maxHeight / dh);
    }
    // An extreme shape could round to 0 on its short side, which neither the scaler nor QImage can
    // use.
    m->outWidth = std::max(1, int(std::lround(dw * scale)));
    m->outHeight = std::max(1, int(std::lround(dh * scale)));
}

VideoDecoder::~VideoDecoder() = default;

double VideoDecoder::duration() const noexcept {
    return m->duration;
}
double VideoDecoder::fps() const noexcept {
    return m->fps;
}
int VideoDecoder::outputWidth() const noexcept {
    return m->outWidth;
}
int VideoDecoder::outputHeight() const noexcept {
    return m->outHeight;
}

// Continues from wherever the last request by time stopped: the frame that locate() decoded too
// far is handed out first, otherwise it would be skipped.
std::optional<DecodedFrame> VideoDecoder::next() {
    if (m->hasAhead) {
        std::swap(m->current, m->ahead);
        m->hasAhead = false;
        m->hasCurrent = true;
        return m->convert(m->current.get());
    }
    if (!m->decodeOne(m->current.get())) {
        // The failed decode has already emptied `current`, so it may no longer count as the shown
        // frame.
        m->hasCurrent = false;
        return std::nullopt;
    }
    m->hasCurrent = true;
    return m->convert(m->current.get());
}

// The frame shown at `t` (see frameAt), or null when nothing decodes.
AVFrame* VideoDecoder::Impl::locate(double t) {
    // Frames are compared with a millisecond of slack against rounding of timestamps.
    const double slack = 0.001;
    const bool behind = hasCurrent && timeOf(current.get()) > t + slack;
    const double position = hasCurrent ? timeOf(current.get()) : -1.0;
    // Seeks when the wanted frame has passed, when nothing is held and the input is used up or `t`
    // is far in, or when `t` is more than kSeekAhead past the current frame. From 10.0 s, a
    // request for 12.5 s decodes through and one for 13.5 s seeks.
    if (behind || (!hasCurrent && !hasAhead && (demuxDone || t > kSeekAhead)) ||
        (hasCurrent && t - position > kSeekAhead)) {
        const bool atEnd = decoderDone;
        // At the end of the stream the last frame stands for every later time. Without this test,
        // each request well past the end would seek back and decode the last stretch again.
        if (!(atEnd && !behind && hasCurrent)) {
            seek(t);
        }
    }
    // With frames at 0, 0.04 and 0.08 s and t = 0.05, the first becomes current, 0.04 replaces it,
    // and 0.08 lies past t: 0.04 is returned and 0.08 stays in `ahead` for the next call.
    while (true) {
        if (hasAhead) {
            if (timeOf(ahead.get()) > t + slack && hasCurrent) {
                return current.get();
            }
            // Swapping moves only the pointers; the outdated frame lands in `ahead`, where the
            // next decode overwrites it.
            std::swap(current, ahead);
            hasAhead = false;
            hasCurrent = true;
            continue;
        }
        // Decoding into `ahead` leaves `current` intact when the stream ends, so the last frame
        // can still be returned.
        if (!decodeOne(ahead.get())) {
            return hasCurrent ? current.get() : nullptr;
        }
        hasAhead = true;
        if (!hasCurrent) {
            // The first frame after a seek stands for every earlier time.
            std::swap(current, ahead);
            hasAhead = false;
            hasCurrent = true;
            if (timeOf(current.get()) > t + slack) {
                return current.get();
            }
        }
    }
}

std::optional<DecodedFrame> VideoDecoder::frameAt(double t) {
    // The frame stays the decoder's own and is valid only until the next decode, hence the
    // immediate conversion.
    AVFrame* frame = m->locate(t);
    if (!frame) {
        return std::nullopt;
    }
    return m->convert(frame);
}

std::optional<RawFrame> VideoDecoder::rawFrameAt(double t) {
    const AVFrame* frame = m->locate(t);
    if (!frame) {
        return std::nullopt;
    }
    auto data = std::make_shared<RawFrame::Data>();
    // A new reference to the same buffers, without copying pixels. It keeps them alive after the
    // decoder reuses its own frame.
    data->frame.reset(av_frame_clone(frame));
    if (!data->frame) {
        throw std::bad_alloc();
    }
    data->time = m->timeOf(frame);
    RawFrame raw;
    raw.m = std::move(data);
    return raw;
}

// Applies this decoder's output size, format and rotation, whatever the size of the frame; one of
// another size rebuilds the shared scaler.
QImage VideoDecoder::picture(const RawFrame& frame) {
    if (!frame.m) {
        throw std::invalid_argument("VideoDecoder::picture: empty frame");
    }
    // Not through the image kept for frameAt: a changed frame keeps its time stamp.
    return m->toImage(frame.m->frame.get());
}

QImage yuvToImage(const YuvPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    using Layout = YuvPicture::Layout;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    switch (picture.layout) {
    case Layout::yuv420p:
        format = AV_PIX_FMT_YUV420P;
        break;
    case Layout::yuv422p:
        format = AV_PIX_FMT_YUV422P;
        break;
    case Layout::yuv444p:
        format = AV_PIX_FMT_YUV444P;
        break;
    case Layout::nv12:
        format = AV_PIX_FMT_NV12;
        break;
    case Layout::nv21:
        format = AV_PIX_FMT_NV21;
        break;
    }
    // Source and target have the same size, so the bicubic filter matters only for bringing
    // subsampled chroma up to full resolution.
    const SwsPtr sws(sws_getContext(picture.width, picture.height, format, picture.width,
                                    picture.height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr));
    if (!sws) {
        throw std::bad_alloc();
    }
    using Matrix = YuvPicture::Matrix;
    // Any matrix other than the three named ones falls back to a guess from the picture's height.
    const int space = picture.matrix == Matrix::bt601    ? AVCOL_SPC_SMPTE170M
                      : picture.matrix == Matrix::bt709  ? AVCOL_SPC_BT709
                      : picture.matrix == Matrix::bt2020 ? AVCOL_SPC_BT2020_NCL
                                                         : guessedColourSpace(picture.height);
    const int* coefficients = sws_getCoefficients(space);
    // The first range flag describes the source, the second asks for full-range RGB. The last
    // three values are neutral: brightness 0, then contrast and saturation of 1.0 in 16.16 fixed
    // point.
    sws_setColorspaceDetails(sws.get(), coefficients, picture.fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    QImage image = paddedImage(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    // The planes are only borrowed for this call. NV12 and NV21 keep both chroma channels
    // interleaved in the second plane, so the third goes unread.
    const uint8_t* src[4] = {picture.planes[0].data, picture.planes[1].data, picture.planes[2].data,
                             nullptr};
    const int srcStride[4] = {picture.planes[0].stride, picture.planes[1].stride,
                              picture.planes[2].stride, 0};
    uint8_t* dst[1] = {image.bits()};
    const int dstStride[1] = {int(image.bytesPerLine())};
    sws_scale(sws.get(), src, srcStride, 0, picture.height, dst, dstStride);
    return image;
}

// A default RawFrame holds no picture and reports 0 for its time and sides. Copies share one Data,
// so passing frames around copies no pixels.
RawFrame::RawFrame() = default;
RawFrame::~RawFrame() = default;
RawFrame::RawFrame(const RawFrame&) = default;
RawFrame& RawFrame::operator=(const RawFrame&) = default;

double RawFrame::time() const noexcept {
    return m ? m->time : 0.0;
}
int RawFrame::width() const noexcept {
    return m ? m->frame->width : 0;
}
int RawFrame::height() const noexcept {
    return m ? m->frame->height : 0;
}

// Gives an empty Plane for an index out of range or a plane the format lacks, such as index 2 of
// an NV12 frame. The pointer stays valid only while some RawFrame still holds the picture.
RawFrame::Plane RawFrame::plane(int index) const noexcept {
    if (!m || index < 0 || index >= AV_NUM_DATA_POINTERS || !m->frame->data[index]) {
        return {};
    }
    return {m->frame->data[index], m->frame->linesize[index]};
}

} // namespace kestrova::media
