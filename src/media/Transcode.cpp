#include "Transcode.h"

#include "FfmpegEncode.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrova::media {

namespace {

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

// The source opened for one transcode: its streams, their decoders and the range.
struct Source {
    explicit Source(Input opened) : input(std::move(opened)) {}

    Input input;
    int videoIndex = -1;
    int audioIndex = -1; // -1: no sound goes out
    CodecContextPtr videoDecoder;
    CodecContextPtr audioDecoder;
    int64_t origin = 0; // the file's time 0, in AV_TIME_BASE
    double start = 0;   // seconds of the source where the result begins
    double end = 0;     // where it ends; infinity: at the end of the file
    double total = 0;   // seconds expected, for progress

    AVStream* video() const { return input->streams[videoIndex]; }
    const AVStream* audio() const { return audioDecoder ? input->streams[audioIndex] : nullptr; }
};

// Opens the source, picks and opens its streams and seeks to the start of the range.
Source openSource(const TranscodeRequest& request, const RunContext& context) {
    Source source(Input::open(request.input, context));
    AVFormatContext* format = source.input.get();
    source.videoIndex = firstStream(format, AVMEDIA_TYPE_VIDEO);
    if (source.videoIndex < 0) {
        throw KestrovaError("This file has no video track.");
    }
    source.audioIndex = request.audio ? firstStream(format, AVMEDIA_TYPE_AUDIO) : -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != source.videoIndex && int(i) != source.audioIndex) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    source.videoDecoder = openDecoder(source.video());
    if (source.audioIndex >= 0) {
        try {
            source.audioDecoder = openDecoder(format->streams[source.audioIndex]);
        } catch (const KestrovaError&) {
            // Sound that cannot be decoded leaves a result without sound, as silent
            // sources do.
            Log::warning("transcode: sound dropped, no decoder");
        }
    }

    source.start = std::max(0.0, request.start.value_or(0.0));
    source.origin = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    if (source.start > 0) {
        const int64_t target = source.origin + int64_t(source.start * AV_TIME_BASE);
        if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
            avformat_seek_file(format, -1, INT64_MIN, target, target, 0);
        }
    }
    const double fileDuration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
    source.end = request.end.value_or(std::numeric_limits<double>::infinity());
    source.total = std::max(
        0.001, std::min(source.end, fileDuration > 0 ? fileDuration : source.end) - source.start);
    return source;
}

// The sound of the range: resampled to the encoder's layout, what lies before the start
// dropped, and silence in front when the source's sound begins after the start, so it stays
// where it was under the picture.
class SoundStage {
public:
    SoundStage(const Source& source, EncodingMuxer& muxer, const AudioEncodeSettings& settings)
        : m_source(source), m_muxer(muxer), m_settings(settings),
          m_left(std::isfinite(source.end)
                     ? int64_t(std::llround((source.end - source.start) * settings.sampleRate))
                     : INT64_MAX) {}

    bool wantsMore() const { return m_left > 0; }
    bool hasStarted() const { return bool(m_swr); }

    // Converts and queues one decoded frame; nullptr drains the resampler.
    void push(const AVFrame* f) {
        if (!m_swr) {
            makeResampler(f);
        }
        if (!m_started && f) {
            m_started = true;
            const int64_t ts = f->best_effort_timestamp;
            const double at = ts == AV_NOPTS_VALUE
                                  ? 0.0
                                  : seconds(ts, m_source.audio()->time_base) -
                                        double(m_source.origin) / AV_TIME_BASE - m_source.start;
            if (at < 0) {
                m_skip = std::llround(-at * m_settings.sampleRate);
            } else {
                // Never more silence than the result lasts, whatever the timestamps say.
                addSilence(std::llround(std::min(at, m_source.total) * m_settings.sampleRate));
            }
        }
        const int inCount = f ? f->nb_samples : 0;
        const int capacity = swr_get_out_samples(m_swr.get(), inCount);
        if (capacity <= 0) {
            return;
        }
        m_buffer.resize(size_t(m_settings.channels));
        std::vector<uint8_t*> planes;
        for (auto& channel : m_buffer) {
            channel.resize(size_t(capacity));
            planes.push_back(reinterpret_cast<uint8_t*>(channel.data()));
        }
        const int got =
            check(swr_convert(m_swr.get(), planes.data(), capacity,
                              f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inCount),
                  "resample", kEncodeFailed);
        int offset = 0;
        if (m_skip > 0) {
            offset = int(std::min<int64_t>(m_skip, got));
            m_skip -= offset;
        }
        const int64_t count = std::min<int64_t>(got - offset, m_left);
        if (count <= 0) {
            return;
        }
        m_left -= count;
        std::vector<const float*> from;
        for (auto& channel : m_buffer) {
            from.push_back(channel.data() + offset);
        }
        m_muxer.addAudio(from.data(), int(count));
    }

private:
    void makeResampler(const AVFrame* f) {
        AVChannelLayout inLayout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        }
        SwrContext* raw = nullptr;
        const int rc = swr_alloc_set_opts2(&raw, &m_muxer.audioEncoder()->ch_layout,
                                           AV_SAMPLE_FMT_FLTP, m_settings.sampleRate, &inLayout,
                                           AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        check(rc, "resampler", kEncodeFailed);
        m_swr.reset(raw);
        if (f->sample_rate != m_settings.sampleRate) {
            av_opt_set_int(raw, "resampler", SWR_ENGINE_SOXR, 0);
        }
        check(swr_init(raw), "resampler init", kEncodeFailed);
    }

    void addSilence(int64_t count) {
        count = std::min(count, m_left);
        const std::vector<float> zeros(4096, 0.0f);
        const std::vector<const float*> planes(size_t(m_settings.channels), zeros.data());
        while (count > 0) {
            const int chunk = int(std::min<int64_t>(count, int64_t(zeros.size())));
            m_muxer.addAudio(planes.data(), chunk);
            count -= chunk;
            m_left -= chunk;
        }
    }

    const Source& m_source;
    EncodingMuxer& m_muxer;
    AudioEncodeSettings m_settings;
    SwrPtr m_swr;
    std::vector<std::vector<float>> m_buffer;
    int64_t m_left;     // samples still wanted
    int64_t m_skip = 0; // samples before the start still to drop
    bool m_started = false;
};

// The picture of the range: frames before the start dropped, the rest scaled to the
// encoder's size and format and encoded with their own timing.
class PictureStage {
public:
    PictureStage(const Source& source, EncodingMuxer& muxer, Reporter& reporter)
        : m_source(source), m_muxer(muxer), m_reporter(reporter),
          m_shift(av_rescale_q(source.origin + int64_t(source.start * AV_TIME_BASE), AV_TIME_BASE_Q,
                               source.video()->time_base)) {}

    bool isDone() const { return m_done; }
    int64_t frames() const { return m_frames; }

    void push(AVFrame* f) {
        const int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            return;
        }
        const double at = seconds(ts - m_shift, m_source.video()->time_base);
        if (at < -0.0005) {
            return; // before the start: decoded only to reach it
        }
        if (at >= m_source.end - m_source.start - 0.0005) {
            m_done = true;
            return;
        }
        AVCodecContext* encoder = m_muxer.videoEncoder();
        AVFrame* out = f;
        if (f->width != encoder->width || f->height != encoder->height ||
            f->format != AV_PIX_FMT_YUV420P) {
            if (!m_sws) {
                m_sws = makeScaler(f, encoder->width, encoder->height);
                m_scaled = makeFrame();
            }
            av_frame_unref(m_scaled.get());
            m_scaled->format = AV_PIX_FMT_YUV420P;
            m_scaled->width = encoder->width;
            m_scaled->height = encoder->height;
            // The frame API, unlike sws_scale(), spreads the slices over the scaler's threads.
            check(sws_scale_frame(m_sws.get(), m_scaled.get(), f), "scale", kEncodeFailed);
            out = m_scaled.get();
        }
        out->pts = ts - m_shift;
        out->pict_type = AV_PICTURE_TYPE_NONE;
        m_muxer.encodeVideo(out);
        ++m_frames;
        m_reporter.progress(at / m_source.total);
    }

private:
    const Source& m_source;
    EncodingMuxer& m_muxer;
    Reporter& m_reporter;
    int64_t m_shift; // the range's start in the video's time base
    SwsPtr m_sws;
    FramePtr m_scaled;
    bool m_done = false;
    int64_t m_frames = 0;
};

// Demuxes and decodes `source` into `queue` until the end, a closed queue or a cancel;
// `wantVideo` and `wantAudio` say which streams are still needed. Runs on its own thread;
// its error reaches the consumer through the queue.
void decodeInto(Source& source, FrameQueue& queue, const std::atomic<bool>& wantVideo,
                const std::atomic<bool>& wantAudio, const RunContext& context) {
    try {
        AVFormatContext* format = source.input.get();
        AVCodecContext* videoDecoder = source.videoDecoder.get();
        AVCodecContext* audioDecoder = source.audioDecoder.get();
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
                check(rc, "decode", kVideoUnreadable);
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
                check(rc, "read", kVideoUnreadable);
            }
            if (packet->stream_index == source.videoIndex && wantVideo) {
                send(videoDecoder, packet.get());
                open = drain(videoDecoder, true);
            } else if (audioDecoder && packet->stream_index == source.audioIndex && wantAudio) {
                send(audioDecoder, packet.get());
                open = drain(audioDecoder, false);
            }
            av_packet_unref(packet.get());
        }
        if (open && !context.isCancelled()) {
            send(videoDecoder, nullptr);
            open = drain(videoDecoder, true);
            if (open && audioDecoder) {
                send(audioDecoder, nullptr);
                drain(audioDecoder, false);
            }
        }
        queue.finish(nullptr);
    } catch (...) {
        queue.finish(std::current_exception());
    }
}

} // namespace

void transcode(const TranscodeRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    Source source = openSource(request, context);

    const std::optional<AudioEncodeSettings> audioOut =
        source.audioDecoder ? request.audio : std::nullopt;
    EncodingMuxer muxer(request.output, request.video, audioOut, source.video()->time_base);
    PictureStage picture(source, muxer, reporter);
    std::optional<SoundStage> sound;
    if (audioOut) {
        sound.emplace(source, muxer, *audioOut);
    }

    // Demuxing and decoding run on a thread of their own, a few frames ahead of the
    // scaling and encoding here: the two halves overlap instead of taking turns.
    FrameQueue queue(8);
    std::atomic<bool> wantVideo{true};
    std::atomic<bool> wantAudio{sound.has_value()};
    std::thread producer([&] { decodeInto(source, queue, wantVideo, wantAudio, context); });
    // Stops and joins the producer on every way out, before the decoders go.
    struct Join {
        FrameQueue& queue;
        std::thread& thread;
        ~Join() {
            queue.close();
            thread.join();
        }
    } join{queue, producer};

    bool reachedEnd = true;
    while (auto item = queue.pop()) {
        reporter.checkCancelled();
        if (item->isVideo) {
            if (!picture.isDone()) {
                picture.push(item->frame.get());
            }
        } else if (sound && sound->wantsMore()) {
            sound->push(item->frame.get());
        }
        wantVideo = !picture.isDone();
        wantAudio = sound && sound->wantsMore();
        if (picture.isDone() && !wantAudio) {
            reachedEnd = false;
            break;
        }
    }
    reporter.checkCancelled();
    if (reachedEnd && sound && sound->hasStarted() && sound->wantsMore()) {
        sound->push(nullptr);
    }
    if (picture.frames() == 0) {
        throw KestrovaError(kVideoUnreadable);
    }
    muxer.finish();
}

} // namespace kestrova::media
