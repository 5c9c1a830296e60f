#include "VideoEncoder.h"

#include "FfmpegEncode.h"
#include "FfmpegFrame.h"

#include "core/KestrovaError.h"

namespace kestrova::media {

namespace {
const char* kWriteFailed = "Couldn't write the video.";
}

struct VideoEncoder::Impl {
    std::unique_ptr<EncodingMuxer> muxer;
    SwsPtr sws;
    int swsWidth = 0;
    int swsHeight = 0;
    int swsFormat = -1;
    FramePtr frame = makeFrame();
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
            if (!sws) {
                throw KestrovaError(kWriteFailed);
            }
            swsWidth = width;
            swsHeight = height;
            swsFormat = format;
        }
        return sws.get();
    }
    // Encodes the encoder's frame as the next one and lets go of its buffers.
    void encode(AVFrame* ready) {
        ready->pts = frames++;
        ready->pict_type = AV_PICTURE_TYPE_NONE;
        muxer->encodeVideo(ready);
        av_frame_unref(ready);
    }
    // Points `frame` at fresh 4:2:0 buffers of the encoder's size.
    AVFrame* blankFrame() {
        const AVCodecContext* enc = muxer->videoEncoder();
        AVFrame* out = frame.get();
        av_frame_unref(out);
        out->format = AV_PIX_FMT_YUV420P;
        out->width = enc->width;
        out->height = enc->height;
        check(av_frame_get_buffer(out, 0), "frame buffer", kWriteFailed);
        return out;
    }
};

VideoEncoder::VideoEncoder(const std::filesystem::path& file, const VideoEncodeSettings& video,
                           std::optional<AudioEncodeSettings> audio)
    : m(std::make_unique<Impl>()) {
    m->muxer =
        std::make_unique<EncodingMuxer>(file, video, audio, AVRational{video.fpsDen, video.fpsNum});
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
    // The ARGB32 kinds are 0xAARRGGBB in native byte order, as FFmpeg's RGB32 is; alpha is
    // dropped either way.
    const QImage::Format kind = image.format();
    const bool argb = kind == QImage::Format_ARGB32 || kind == QImage::Format_RGB32 ||
                      kind == QImage::Format_ARGB32_Premultiplied;
    const bool rgba = kind == QImage::Format_RGBA8888 ||
                      kind == QImage::Format_RGBA8888_Premultiplied ||
                      kind == QImage::Format_RGBX8888;
    const QImage rgb =
        withPaddedRows(argb || rgba ? image : image.convertToFormat(QImage::Format_RGBA8888));
    SwsContext* sws =
        m->scaler(rgb.width(), rgb.height(), argb ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGBA);
    AVFrame* out = m->blankFrame();
    writeFrameColours(sws, out->height);
    const uint8_t* source[1] = {rgb.constBits()};
    const int stride[1] = {int(rgb.bytesPerLine())};
    sws_scale(sws, source, stride, 0, rgb.height(), out->data, out->linesize);
    m->encode(out);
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
        av_frame_unref(m->frame.get());
        check(av_frame_ref(m->frame.get(), decoded), "frame reference", kWriteFailed);
        m->encode(m->frame.get());
        return;
    }
    // An odd-sized picture loses its last column or row rather than being resampled.
    const int width = decoded->width - enc->width == 1 ? enc->width : decoded->width;
    const int height = decoded->height - enc->height == 1 ? enc->height : decoded->height;
    SwsContext* sws = m->scaler(width, height, AVPixelFormat(decoded->format));
    AVFrame* out = m->blankFrame();
    sws_scale(sws, decoded->data, decoded->linesize, 0, height, out->data, out->linesize);
    m->encode(out);
}

void VideoEncoder::addAudio(const std::vector<std::vector<float>>& planar, size_t frames) {
    if (m->channels == 0 || frames == 0) {
        return;
    }
    if (planar.size() != size_t(m->channels)) {
        throw std::invalid_argument("VideoEncoder::addAudio: channel count differs");
    }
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
    m->finished = true;
}

} // namespace kestrova::media
