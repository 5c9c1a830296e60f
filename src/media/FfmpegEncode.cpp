/*
 * Encodes pictures as H.264 or HEVC, and optional sound as AAC, into a single output file. The
 * constructor opens the encoders, adds their streams and writes the header, so packets can be
 * written as soon as it returns. Pictures go straight to the video encoder, while sound waits in a
 * FIFO until it fills an encoder frame; both paths end in drainEncoder, which interleaves their
 * packets in the shared output. A file is complete only after finish(), which flushes both
 * encoders before the trailer.
 */
#include "FfmpegEncode.h"

#include "MediaProbe.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace kestrova::media {

namespace {
const char* kCantEncode = "Can't encode video with these settings.";
const char* kFinishFailed = "Couldn't finish the file.";
} // namespace

// Two seconds of frames: 29.97 fps rounds to 30 and gives 60. A rate such as 0.2 rounds to 0, so
// the result is raised to 1; NaN, infinite or non-positive rates count as 30 fps.
int keyFrameInterval(double fps) {
    if (!std::isfinite(fps) || fps <= 0) {
        fps = 30;
    }
    return std::max(1, 2 * int(std::lround(fps)));
}

EncodingMuxer::EncodingMuxer(const std::filesystem::path& file, const VideoEncodeSettings& video,
                             const std::optional<AudioEncodeSettings>& audio,
                             AVRational videoTimeBase) {
    // Width and height must be even because 4:2:0 chroma has half the resolution both ways.
    if (video.width < 2 || video.height < 2 || video.width % 2 || video.height % 2 ||
        video.fpsNum <= 0 || video.fpsDen <= 0 || video.bitrate <= 0) {
        throw KestrovaError(kCantEncode);
    }
    // The output comes first because the encoders read its format flags, and every stream must
    // exist before the header is written.
    m_output = openOutput(file, video.container.c_str());
    openVideo(video, videoTimeBase);
    addVideoStream(video, videoTimeBase);
    if (audio) {
        openAudio(*audio);
    }
    AVDictionary* muxOptions = nullptr;
    // Moves the index ahead of the media data when the trailer is written, so playback can start
    // before the whole file has arrived.
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    writeHeader(m_output.get(), &muxOptions);
    av_dict_free(&muxOptions);
}

void EncodingMuxer::openVideo(const VideoEncodeSettings& video, AVRational videoTimeBase) {
    const bool hevc = video.codec == VideoCodec::HEVC;
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!codec) {
        throw KestrovaError(kCantEncode);
    }
    m_video.reset(avcodec_alloc_context3(codec));
    if (!m_video) {
        throw std::bad_alloc();
    }
    AVCodecContext* enc = m_video.get();
    enc->width = video.width;
    enc->height = video.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = videoTimeBase;
    enc->framerate = AVRational{video.fpsNum, video.fpsDen};
    enc->bit_rate = video.bitrate;
    enc->gop_size = video.keyInterval > 0 ? video.keyInterval
                                          : keyFrameInterval(double(video.fpsNum) / video.fpsDen);
    enc->thread_count = 0;
    // A lower quantizer means finer detail, so this floor stops the encoder from going finer than
    // asked.
    if (video.finestQuantizer > 0) {
        enc->qmin = video.finestQuantizer;
    }
    // Such containers keep the codec's parameter sets in the header, not in the packets. The flag
    // must be set before the encoder opens, as opening produces that extradata.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", video.preset.c_str(), 0);
    if (hevc) {
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    } else {
        av_dict_set(&options, "profile", "high", 0);
    }
    const int rc = avcodec_open2(enc, codec, &options);
    // Freed before the check, which throws on failure.
    av_dict_free(&options);
    check(rc, "open video encoder", kCantEncode);
}

void EncodingMuxer::addVideoStream(const VideoEncodeSettings& video, AVRational videoTimeBase) {
    const AVCodecContext* enc = m_video.get();
    m_videoStream = avformat_new_stream(m_output.get(), nullptr);
    if (!m_videoStream) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_from_context(m_videoStream->codecpar, enc), "video parameters",
          kCantEncode);
    // Marks the parameter sets as held in the sample description, the form of HEVC that Apple
    // players expect.
    if (video.codec == VideoCodec::HEVC) {
        m_videoStream->codecpar->codec_tag = fourcc("hvc1");
    }
    // Only a request: writing the header may change it, which is why drainEncoder rescales each
    // packet's timestamps.
    m_videoStream->time_base = videoTimeBase;
    m_videoStream->avg_frame_rate = enc->framerate;
    if (video.rotation % 360 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) {
            throw std::bad_alloc();
        }
        // av_display_rotation_set takes clockwise degrees (its reader answers
        // counter-clockwise ones).
        av_display_rotation_set(matrix, double(video.rotation));
    }
}

void EncodingMuxer::openAudio(const AudioEncodeSettings& audio) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    m_audio.reset(avcodec_alloc_context3(aac));
    if (!aac || !m_audio) {
        throw KestrovaError(kCantEncode);
    }
    AVCodecContext* a = m_audio.get();
    a->sample_rate = audio.sampleRate;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&a->ch_layout, audio.channels);
    a->bit_rate = audio.bitrate;
    a->time_base = AVRational{1, audio.sampleRate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(a, aac, nullptr), "open audio encoder", kCantEncode);
    m_audioStream = avformat_new_stream(m_output.get(), nullptr);
    if (!m_audioStream) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_from_context(m_audioStream->codecpar, a), "audio parameters",
          kCantEncode);
    m_audioStream->time_base = a->time_base;
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio.channels, 4096));
    if (!m_fifo) {
        throw std::bad_alloc();
    }
}

// A null frame starts the flush; once that is accepted, later calls do nothing.
void EncodingMuxer::encodeVideo(AVFrame* frame) {
    if (m_videoFlushed) {
        return;
    }
    check(avcodec_send_frame(m_video.get(), frame), "encode video", kVideoWriteFailed);
    m_videoFlushed = frame == nullptr;
    drainEncoder(m_video.get(), m_output.get(), m_videoStream, m_packet.get(), kVideoWriteFailed);
}

void EncodingMuxer::encodeAudioFrame(int count) {
    AVCodecContext* a = m_audio.get();
    AVFrame* frame = m_audioFrame.get();
    frame->nb_samples = count;
    frame->format = a->sample_fmt;
    check(av_channel_layout_copy(&frame->ch_layout, &a->ch_layout), "layout", kVideoWriteFailed);
    frame->sample_rate = a->sample_rate;
    check(av_frame_get_buffer(frame, 0), "audio buffer", kVideoWriteFailed);
    av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), count);
    frame->pts = m_audioPts;
    m_audioPts += count;
    check(avcodec_send_frame(a, frame), "encode audio", kVideoWriteFailed);
    // The encoder keeps its own reference; the frame must be blank before it gets a new buffer
    // next time.
    av_frame_unref(frame);
    drainEncoder(a, m_output.get(), m_audioStream, m_packet.get(), kVideoWriteFailed);
}

void EncodingMuxer::addAudio(const float* const* planes, int frames) {
    if (!m_audio || m_audioFlushed || frames <= 0) {
        return;
    }
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(const_cast<float**>(planes)),
                            frames) < frames) {
        throw std::bad_alloc();
    }
    // With 1024-sample frames, 2500 queued samples make two frames and leave 452 for the next call
    // or the flush.
    const int size = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= size) {
        encodeAudioFrame(size);
    }
}

void EncodingMuxer::flushAudio() {
    if (!m_audio || m_audioFlushed) {
        return;
    }
    // The short remainder may only go in as the last frame, directly before the null frame that
    // ends the stream.
    if (const int left = av_audio_fifo_size(m_fifo.get()); left > 0) {
        encodeAudioFrame(left);
    }
    check(avcodec_send_frame(m_audio.get(), nullptr), "flush audio", kVideoWriteFailed);
    m_audioFlushed = true;
    drainEncoder(m_audio.get(), m_output.get(), m_audioStream, m_packet.get(), kVideoWriteFailed);
}

void EncodingMuxer::finish() {
    if (m_finished) {
        return;
    }
    encodeVideo(nullptr);
    flushAudio();
    check(av_write_trailer(m_output.get()), "trailer", kFinishFailed);
    // Closing writes out buffered bytes, so its result is checked too: a write error may show up
    // only here.
    check(avio_closep(&m_output->pb), "close", kFinishFailed);
    m_finished = true;
}

} // namespace kestrova::media
