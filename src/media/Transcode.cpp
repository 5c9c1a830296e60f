#include "Transcode.h"

#include "FfmpegEncode.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kestrova::media {

namespace {

const char* kCorrupt = "The video in this file could not be read.";
const char* kEncodeFailed = "Encoding failed.";

SwsPtr makeScaler(const AVFrame* f, int width, int height) {
    SwsContext* sws = sws_alloc_context();
    if (!sws) {
        throw std::bad_alloc();
    }
    SwsPtr owned(sws);
    av_opt_set_int(sws, "srcw", f->width, 0);
    av_opt_set_int(sws, "srch", f->height, 0);
    av_opt_set_int(sws, "src_format", f->format, 0);
    av_opt_set_int(sws, "dstw", width, 0);
    av_opt_set_int(sws, "dsth", height, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
    // Slices of the picture on every core: scaling is otherwise the one serial stage.
    av_opt_set_int(sws, "threads", 0, 0);
    check(sws_init_context(sws, nullptr, nullptr), "scaler", kEncodeFailed);
    return owned;
}

struct QueuedFrame {
    FramePtr frame;
    bool isVideo = false;
};

// A bounded hand-over of decoded frames from the decoding thread to the encoding one.
class FrameQueue {
public:
    explicit FrameQueue(size_t limit) : m_limit(limit) {}

    // Blocks while full; false once the consumer has closed the queue.
    bool push(QueuedFrame item) {
        std::unique_lock lock(m_lock);
        m_space.wait(lock, [&] { return m_items.size() < m_limit || m_closed; });
        if (m_closed) {
            return false;
        }
        m_items.push_back(std::move(item));
        m_ready.notify_one();
        return true;
    }
    // The next frame; none at the end. Rethrows the producer's error at the end.
    std::optional<QueuedFrame> pop() {
        std::unique_lock lock(m_lock);
        m_ready.wait(lock, [&] { return !m_items.empty() || m_finished; });
        if (!m_items.empty()) {
            QueuedFrame item = std::move(m_items.front());
            m_items.pop_front();
            m_space.notify_one();
            return item;
        }
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return std::nullopt;
    }
    void finish(std::exception_ptr error) {
        std::lock_guard lock(m_lock);
        m_finished = true;
        m_error = std::move(error);
        m_ready.notify_all();
    }
    void close() {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_items.clear();
        m_space.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<QueuedFrame> m_items;
    size_t m_limit;
    bool m_finished = false;
    bool m_closed = false;
    std::exception_ptr m_error;
};

} // namespace

void transcode(const TranscodeRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    Input input = Input::open(request.input, context);
    AVFormatContext* format = input.get();
    const int videoIndex = firstStream(format, AVMEDIA_TYPE_VIDEO);
    if (videoIndex < 0) {
        throw KestrovaError("This file has no video track.");
    }
    const int audioIndex = request.audio ? firstStream(format, AVMEDIA_TYPE_AUDIO) : -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != videoIndex && int(i) != audioIndex) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    AVStream* videoStream = format->streams[videoIndex];
    CodecContextPtr videoDecoder = openDecoder(videoStream);
    CodecContextPtr audioDecoder;
    if (audioIndex >= 0) {
        try {
            audioDecoder = openDecoder(format->streams[audioIndex]);
        } catch (const KestrovaError&) {
            // Sound that cannot be decoded leaves a result without sound, as silent
            // sources do.
            Log::warning("transcode: sound dropped, no decoder");
        }
    }
    const AVStream* audioStream = audioDecoder ? format->streams[audioIndex] : nullptr;

    const double start = std::max(0.0, request.start.value_or(0.0));
    const int64_t origin = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    if (start > 0) {
        const int64_t target = origin + int64_t(start * AV_TIME_BASE);
        if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
            avformat_seek_file(format, -1, INT64_MIN, target, target, 0);
        }
    }
    const double fileDuration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
    const double end = request.end.value_or(std::numeric_limits<double>::infinity());
    const double total =
        std::max(0.001, std::min(end, fileDuration > 0 ? fileDuration : end) - start);

    const AVRational videoBase = videoStream->time_base;
    const int64_t videoShift =
        av_rescale_q(origin + int64_t(start * AV_TIME_BASE), AV_TIME_BASE_Q, videoBase);
    std::optional<AudioEncodeSettings> audioOut = audioDecoder ? request.audio : std::nullopt;
    EncodingMuxer muxer(request.output, request.video, audioOut, videoBase);
    AVCodecContext* encoder = muxer.videoEncoder();

    // Sound: resampled to the encoder's layout, its first samples dropped up to the start.
    SwrPtr swr;
    std::vector<std::vector<float>> audioBuffer;
    int64_t audioSamplesLeft =
        std::isfinite(end)
            ? int64_t(std::llround((end - start) * (audioOut ? audioOut->sampleRate : 0)))
            : INT64_MAX;
    bool audioStarted = false;
    int64_t audioSkip = 0;

    auto pushAudio = [&](const AVFrame* f) {
        if (!swr) {
            AVChannelLayout inLayout{};
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&inLayout, &f->ch_layout);
            }
            SwrContext* raw = nullptr;
            const int rc = swr_alloc_set_opts2(
                &raw, &muxer.audioEncoder()->ch_layout, AV_SAMPLE_FMT_FLTP, audioOut->sampleRate,
                &inLayout, AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            check(rc, "resampler", kEncodeFailed);
            swr.reset(raw);
            if (f->sample_rate != audioOut->sampleRate) {
                av_opt_set_int(raw, "resampler", SWR_ENGINE_SOXR, 0);
            }
            check(swr_init(raw), "resampler init", kEncodeFailed);
        }
        if (!audioStarted && f) {
            audioStarted = true;
            const int64_t ts = f->best_effort_timestamp;
            const double at = ts == AV_NOPTS_VALUE ? 0.0
                                                   : seconds(ts, audioStream->time_base) -
                                                         double(origin) / AV_TIME_BASE - start;
            audioSkip = at < 0 ? std::llround(-at * audioOut->sampleRate) : 0;
        }
        const int inCount = f ? f->nb_samples : 0;
        const int capacity = swr_get_out_samples(swr.get(), inCount);
        if (capacity <= 0) {
            return;
        }
        audioBuffer.resize(size_t(audioOut->channels));
        std::vector<uint8_t*> planes;
        for (auto& channel : audioBuffer) {
            channel.resize(size_t(capacity));
            planes.push_back(reinterpret_cast<uint8_t*>(channel.data()));
        }
        int got =
            check(swr_convert(swr.get(), planes.data(), capacity,
                              f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inCount),
                  "resample", kEncodeFailed);
        int offset = 0;
        if (audioSkip > 0) {
            offset = int(std::min<int64_t>(audioSkip, got));
            audioSkip -= offset;
        }
        int64_t count = std::min<int64_t>(got - offset, audioSamplesLeft);
        if (count <= 0) {
            return;
        }
        audioSamplesLeft -= count;
        std::vector<const float*> from;
        for (auto& channel : audioBuffer) {
            from.push_back(channel.data() + offset);
        }
        muxer.addAudio(from.data(), int(count));
    };

    SwsPtr sws;
    FramePtr scaled;
    bool videoDone = false;
    int64_t videoFrames = 0;
    auto pushVideo = [&](AVFrame* f) {
        const int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            return;
        }
        const double at = seconds(ts - videoShift, videoBase);
        if (at < -0.0005) {
            return; // before the start: decoded only to reach it
        }
        if (at >= end - start - 0.0005) {
            videoDone = true;
            return;
        }
        AVFrame* out = f;
        if (f->width != encoder->width || f->height != encoder->height ||
            f->format != AV_PIX_FMT_YUV420P) {
            if (!sws) {
                sws = makeScaler(f, encoder->width, encoder->height);
                scaled = makeFrame();
            }
            av_frame_unref(scaled.get());
            scaled->format = AV_PIX_FMT_YUV420P;
            scaled->width = encoder->width;
            scaled->height = encoder->height;
            // The frame API, unlike sws_scale(), spreads the slices over the scaler's threads.
            check(sws_scale_frame(sws.get(), scaled.get(), f), "scale", kEncodeFailed);
            out = scaled.get();
        }
        out->pts = ts - videoShift;
        out->pict_type = AV_PICTURE_TYPE_NONE;
        muxer.encodeVideo(out);
        ++videoFrames;
        reporter.progress(at / total);
    };

    // Demuxing and decoding run on a thread of their own, a few frames ahead of the
    // scaling and encoding here: the two halves overlap instead of taking turns.
    FrameQueue queue(8);
    std::atomic<bool> wantVideo{true};
    std::atomic<bool> wantAudio{audioDecoder != nullptr};
    std::thread producer([&] {
        try {
            PacketPtr packet = makePacket();
            auto send = [](AVCodecContext* decoder, const AVPacket* p) {
                const int rc = avcodec_send_packet(decoder, p);
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
                    Log::warning("transcode packet: " + ffmpegErrorText(rc));
                }
            };
            auto drain = [&](AVCodecContext* decoder, bool isVideo) {
                while (true) {
                    FramePtr f = makeFrame();
                    const int rc = avcodec_receive_frame(decoder, f.get());
                    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                        return true;
                    }
                    check(rc, "decode", kCorrupt);
                    if (!queue.push({std::move(f), isVideo})) {
                        return false;
                    }
                }
            };
            bool open = true;
            while (open && !context.isCancelled()) {
                const int rc = av_read_frame(format, packet.get());
                if (rc == AVERROR_EOF) {
                    break;
                }
                if (rc < 0) {
                    if (context.isCancelled()) {
                        break;
                    }
                    check(rc, "read", kCorrupt);
                }
                if (packet->stream_index == videoIndex && wantVideo) {
                    send(videoDecoder.get(), packet.get());
                    open = drain(videoDecoder.get(), true);
                } else if (audioDecoder && packet->stream_index == audioIndex && wantAudio) {
                    send(audioDecoder.get(), packet.get());
                    open = drain(audioDecoder.get(), false);
                }
                av_packet_unref(packet.get());
            }
            if (open && !context.isCancelled()) {
                send(videoDecoder.get(), nullptr);
                open = drain(videoDecoder.get(), true);
                if (open && audioDecoder) {
                    send(audioDecoder.get(), nullptr);
                    drain(audioDecoder.get(), false);
                }
            }
            queue.finish(nullptr);
        } catch (...) {
            queue.finish(std::current_exception());
        }
    });
    // Stops and joins the producer on every way out, before the decoders go.
    struct Join {
        FrameQueue& queue;
        std::thread& thread;
        ~Join() {
            queue.close();
            thread.join();
        }
    } join{queue, producer};

    bool audioEnded = true;
    while (auto item = queue.pop()) {
        reporter.checkCancelled();
        if (item->isVideo) {
            if (!videoDone) {
                pushVideo(item->frame.get());
            }
        } else if (audioSamplesLeft > 0) {
            pushAudio(item->frame.get());
        }
        wantVideo = !videoDone;
        wantAudio = audioDecoder && audioSamplesLeft > 0;
        if (videoDone && (!audioDecoder || audioSamplesLeft <= 0)) {
            audioEnded = false;
            break;
        }
    }
    reporter.checkCancelled();
    if (audioEnded && swr && audioSamplesLeft > 0) {
        pushAudio(nullptr);
    }
    if (videoFrames == 0) {
        throw KestrovaError(kCorrupt);
    }
    muxer.finish();
}

} // namespace kestrova::media
