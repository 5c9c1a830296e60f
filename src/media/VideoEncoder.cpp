/*
 * Turns pictures, decoded frames and sound into calls on an EncodingMuxer. An image first passes
 * through a FrameConverter, which makes a 4:2:0 RawFrame of the encoder's size, and then takes the
 * same path as a decoded frame: passed on by reference when it already fits, scaled otherwise.
 * Both paths end in Impl::encode, where a running counter supplies the timestamp, so the order of
 * the addFrame calls alone decides when a picture is shown. Pictures have to be added before
 * finish(). A FrameConverter shares no state with an encoder, so its RawFrames can be made
 * elsewhere and handed in.
 */
#include "VideoEncoder.h"

#include "FfmpegEncode.h"
#include "FfmpegFrame.h"
#include "FramePool.h"

#include "core/KestrovaError.h"

namespace kestrova::media {

struct VideoEncoder::Impl {
    std::unique_ptr<EncodingMuxer> muxer;
    SwsPtr sws;
    int swsWidth = 0;
    int swsHeight = 0;
    int swsFormat = -1;
    // Pictures go to 4:2:0 on every core; decoded frames on one (they come from a decoder
    // that already keeps the cores busy).
    std::unique_ptr<FrameConverter> pictures;
    // The one frame handed to the muxer, refilled for each picture with either a reference to the
    // caller's buffers or new ones from blankFrame().
    FramePtr frame = makeFrame();
    // Counts the frames passed on and doubles as the next frame's timestamp.
    int64_t frames = 0;
    int channels = 0;
    bool finished = false;

    void checkOpen() const {
        if (finished) {
            throw std::logic_error("VideoEncoder::addFrame after finish");
        }
    }
    // A scaler from `width` × `height` pixels of `format` to the encoder's frames.
    SwsContext* scaler(int width, int height, AVPixelFormat format) {
        const AVCodecContext* enc = muxer->videoEncoder();
        if (!sws || swsWidth != width || swsHeight != height || swsFormat != format) {
            sws.reset(sws_getContext(width, height, format, enc->width, enc->height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            // The remembered size and format are still the old ones here, but the empty `sws`
            // makes the next call build again.
            if (!sws) {
                throw KestrovaError(kVideoWriteFailed);
            }
            swsWidth = width;
            swsHeight = height;
            swsFormat = format;
        }
        return sws.get();
    }
    // Encodes the encoder's frame as the next one and lets go of its buffers.
    void encode(AVFrame* ready) {
        // Timestamps count in units of fpsDen / fpsNum seconds: at 30000/1001, frame 30 has pts 30
        // and is shown at 30 × 1001 / 30000 = 1.001 s.
        ready->pts = frames++;
        // A decoded frame still carries the picture type it had in its source; left in place, it
        // could force that type on the encoder instead of leaving it the choice.
        ready->pict_type = AV_PICTURE_TYPE_NONE;
        muxer->encodeVideo(ready);
        av_frame_unref(ready);
    }
    // Points `frame` at fresh 4:2:0 buffers of the encoder's size.
    AVFrame* blankFrame() {
        const AVCodecContext* enc = muxer->videoEncoder();
        AVFrame* out = frame.get();
        // Unreferencing also resets the fields, so format and size must be set after it, and
        // before av_frame_get_buffer, which works out the planes from them.
        av_frame_unref(out);
        out->format = AV_PIX_FMT_YUV420P;
        out->width = enc->width;
        out->height = enc->height;
        check(av_frame_get_buffer(out, 0), "frame buffer", kVideoWriteFailed);
        return out;
    }
};

VideoEncoder::VideoEncoder(const std::filesystem::path& file, const VideoEncodeSettings& video,
                           std::optional<AudioEncodeSettings> audio)
    : m(std::make_unique<Impl>()) {
    // The time base is the frame rate turned over, which is what lets encode() count frames as
    // timestamps.
    m->muxer =
        std::make_unique<EncodingMuxer>(file, video, audio, AVRational{video.fpsDen, video.fpsNum});
    // 0 stands for a file without sound and makes addAudio a no-op.
    m->channels = audio ? audio->channels : 0;
}

VideoEncoder::~VideoEncoder() = default;

int64_t VideoEncoder::framesWritten() const noexcept {
    return m->frames;
}

void VideoEncoder::addFrame(const QImage& image) {
    m->checkOpen();
    if (image.isNull()) {
        throw std::invalid_argument("VideoEncoder::addFrame: empty image");
    }
    // Built on the first image, so an encoder fed only decoded frames never sets it up.
    if (!m->pictures) {
        const AVCodecContext* enc = m->muxer->videoEncoder();
        m->pictures = std::make_unique<FrameConverter>(enc->width, enc->height, 0);
    }
    addFrame(m->pictures->convert(image));
}

QImage VideoEncoder::picture(int width, int height) {
    return paddedImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

void VideoEncoder::addFrame(const RawFrame& raw) {
    m->checkOpen();
    if (!raw.m) {
        throw std::invalid_argument("VideoEncoder::addFrame: empty frame");
    }
    const AVFrame* decoded = raw.m->frame.get();
    const AVCodecContext* enc = m->muxer->videoEncoder();
    if (decoded->format == AV_PIX_FMT_YUV420P && decoded->width == enc->width &&
        decoded->height == enc->height) {
        // A second reference to the same pixels: nothing is copied, and encode() can set the
        // timestamp and type without changing the caller's RawFrame.
        av_frame_unref(m->frame.get());
        check(av_frame_ref(m->frame.get(), decoded), "frame reference", kVideoWriteFailed);
        m->encode(m->frame.get());
        return;
    }
    // An odd-sized picture loses its last column or row rather than being resampled.
    const int width = decoded->width - enc->width == 1 ? enc->width : decoded->width;
    const int height = decoded->height - enc->height == 1 ? enc->height : decoded->height;
    // For a 1920 × 1080 encoder, a 1921 × 1081 frame is read as 1920 × 1080, so pixels map one to
    // one. A 1919-wide frame differs by -1, not 1, and is scaled up.
    SwsContext* sws = m->scaler(width, height, AVPixelFormat(decoded->format));
    AVFrame* out = m->blankFrame();
    // The line sizes are still those of the full frame, so each row starts in the right place even
    // when its last column is left out.
    sws_scale(sws, decoded->data, decoded->linesize, 0, height, out->data, out->linesize);
    m->encode(out);
}

// Channels may be longer than `frames`; the rest is ignored. Sound for a file without an audio
// track is dropped silently, so callers need not ask first.
void VideoEncoder::addAudio(const std::vector<std::vector<float>>& planar, size_t frames) {
    if (m->channels == 0 || frames == 0) {
        return;
    }
    if (planar.size() != size_t(m->channels)) {
        throw std::invalid_argument("VideoEncoder::addAudio: channel count differs");
    }
    // Borrowed pointers into `planar`, gathered because the muxer takes one pointer per channel.
    std::vector<const float*> planes;
    for (const auto& channel : planar) {
        if (channel.size() < frames) {
            throw std::invalid_argument("VideoEncoder::addAudio: short channel");
        }
        planes.push_back(channel.data());
    }
    m->muxer->addAudio(planes.data(), int(frames));
}

void VideoEncoder::finish() {
    m->muxer->finish();
    // Set only once the muxer has finished without throwing.
    m->finished = true;
}

struct FrameConverter::Impl {
    int width = 0;
    int height = 0;
    int threads = 1;
    SwsPtr sws;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int pictureFormat = -1;
    // Frames handed out take their buffers from here and give them back once the encoder
    // has copied them: a fresh 3 MB buffer a frame costs its page faults.
    FramePool buffers;

    // Keeps one context for as long as pictures come in the same size and format; a change of
    // either rebuilds it. Built through options rather than sws_getContext because the thread
    // count can only be given this way.
    SwsContext* scaler(int pictureW, int pictureH, AVPixelFormat format) {
        if (sws && pictureWidth == pictureW && pictureHeight == pictureH &&
            pictureFormat == format) {
            return sws.get();
        }
        sws.reset(sws_alloc_context());
        SwsContext* made = sws.get();
        if (!made) {
            throw std::bad_alloc();
        }
        av_opt_set_int(made, "srcw", pictureW, 0);
        av_opt_set_int(made, "srch", pictureH, 0);
        av_opt_set_int(made, "src_format", format, 0);
        av_opt_set_int(made, "dstw", width, 0);
        av_opt_set_int(made, "dsth", height, 0);
        av_opt_set_int(made, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(made, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(made, "threads", threads, 0);
        if (sws_init_context(made, nullptr, nullptr) < 0) {
            sws.reset();
            throw KestrovaError(kVideoWriteFailed);
        }
        // Colour settings belong to the context, so each new one needs them again.
        writeFrameColours(made, height);
        pictureWidth = pictureW;
        pictureHeight = pictureH;
        pictureFormat = format;
        return made;
    }
};

FrameConverter::FrameConverter(int width, int height, int threads) : m(std::make_unique<Impl>()) {
    // 4:2:0 stores one chroma sample for every 2 × 2 pixels, so an odd side would leave a column
    // or row without a whole one.
    if (width < 2 || height < 2 || width % 2 || height % 2) {
        throw std::invalid_argument("FrameConverter: the sides must be even and at least 2");
    }
    m->width = width;
    m->height = height;
    m->threads = threads;
}

FrameConverter::~FrameConverter() = default;

RawFrame FrameConverter::convert(const QImage& image) {
    if (image.isNull()) {
        throw std::invalid_argument("FrameConverter::convert: empty image");
    }
    // The ARGB32 kinds are 0xAARRGGBB in native byte order, as FFmpeg's RGB32 is; alpha is
    // dropped either way.
    const QImage::Format kind = image.format();
    const bool argb = kind == QImage::Format_ARGB32 || kind == QImage::Format_RGB32 ||
                      kind == QImage::Format_ARGB32_Premultiplied;
    const bool rgba = kind == QImage::Format_RGBA8888 ||
                      kind == QImage::Format_RGBA8888_Premultiplied ||
                      kind == QImage::Format_RGBX8888;
    // Must outlive `source`, which points into its pixels without owning them; being declared
    // first, it is destroyed last.
    const QImage rgb =
        withPaddedRows(argb || rgba ? image : image.convertToFormat(QImage::Format_RGBA8888));
    const AVPixelFormat format = argb ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGBA;
    SwsContext* sws = m->scaler(rgb.width(), rgb.height(), format);
    // The picture's rows as a frame; the buffer borrows them (freed by no one) so that the
    // scaler does not copy them first.
    FramePtr source = makeFrame();
    source->format = format;
    source->width = rgb.width();
    source->height = rgb.height();
    // The cast only satisfies the field's type: the scaler reads these pixels, and the buffer is
    // marked read-only below.
    source->data[0] = const_cast<uint8_t*>(rgb.constBits());
    source->linesize[0] = int(rgb.bytesPerLine());
    source->buf[0] = av_buffer_create(
        source->data[0], size_t(rgb.sizeInBytes()), [](void*, uint8_t*) {}, nullptr,
        AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) {
        throw std::bad_alloc();
    }
    FramePtr out = m->buffers.make(AV_PIX_FMT_YUV420P, m->width, m->height);
    check(sws_scale_frame(sws, out.get(), source.get()), "scale", kVideoWriteFailed);
    // The result already has the encoder's format and size, so VideoEncoder::addFrame takes it
    // without scaling.
    auto data = std::make_shared<RawFrame::Data>();
    data->frame = std::move(out);
    RawFrame frame;
    frame.m = std::move(data);
    return frame;
}

} // namespace kestrova::media
