#include "VideoEncoder.h"

#include "FfmpegEncode.h"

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
    FramePtr frame = makeFrame();
    int64_t frames = 0;
    int channels = 0;
    bool finished = false;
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
    if (m->finished) {
        throw std::logic_error("VideoEncoder::addFrame after finish");
    }
    if (image.isNull()) {
        throw std::invalid_argument("VideoEncoder::addFrame: empty image");
    }
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ||
                                image.format() == QImage::Format_RGBA8888_Premultiplied ||
                                image.format() == QImage::Format_RGBX8888
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888);
    AVCodecContext* enc = m->muxer->videoEncoder();
    if (!m->sws || m->swsWidth != rgba.width() || m->swsHeight != rgba.height()) {
        m->sws.reset(sws_getContext(rgba.width(), rgba.height(), AV_PIX_FMT_RGBA, enc->width,
                                    enc->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr));
        if (!m->sws) {
            throw KestrovaError(kWriteFailed);
        }
        m->swsWidth = rgba.width();
        m->swsHeight = rgba.height();
    }
    AVFrame* frame = m->frame.get();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = enc->width;
    frame->height = enc->height;
    check(av_frame_get_buffer(frame, 0), "frame buffer", kWriteFailed);
    const uint8_t* source[1] = {rgba.constBits()};
    const int stride[1] = {int(rgba.bytesPerLine())};
    sws_scale(m->sws.get(), source, stride, 0, rgba.height(), frame->data, frame->linesize);
    frame->pts = m->frames++;
    m->muxer->encodeVideo(frame);
    av_frame_unref(frame);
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
