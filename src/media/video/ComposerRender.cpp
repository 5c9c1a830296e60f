#include "ComposerRender.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/FfmpegEncode.h"
#include "media/FfmpegHandles.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fs = std::filesystem;

namespace kestrova::VideoComposer {
namespace {

using namespace kestrova::media;

// Half a millisecond: a frame whose time differs from an output instant by less counts as
// at that instant, whatever rounding the two times went through.
constexpr double kTimeSlack = 0.0005;
// Decoding forward is cheaper than a seek for gaps up to this long.
constexpr double kSeekGap = 2.0;
const char* const kEncodeFailed = "Couldn't write the video.";

std::string decodeFailedText() {
    return "Kestrova can't decode the video in this file.";
}

// The first video stream of the source, decoded forward from wherever it was last sought.
class VideoSource {
public:
    VideoSource(const fs::path& file, const RunContext& context)
        : m_input(Input::open(file, context)), m_packet(makePacket()) {
        m_index = firstStream(m_input.get(), AVMEDIA_TYPE_VIDEO);
        if (m_index < 0) {
            throw KestrovaError("No video track.");
        }
        m_stream = m_input->streams[m_index];
        m_decoder = openDecoder(m_stream);
        // Times are measured from the file's start, as the plan's are.
        if (m_input->start_time != AV_NOPTS_VALUE && m_input->start_time > 0) {
            m_offset = double(m_input->start_time) / AV_TIME_BASE;
        }
        for (unsigned i = 0; i < m_input->nb_streams; ++i) {
            if (int(i) != m_index) {
                m_input->streams[i]->discard = AVDISCARD_ALL;
            }
        }
    }

    AVCodecContext* decoder() const { return m_decoder.get(); }

    // The frame shown at `t` seconds: the last one at or before it (the first frame when
    // none is earlier, the last frame when the stream ends before `t`). Never null once
    // any frame was decoded; throws when the stream gives no frame at all.
    const AVFrame* frameAt(double t) {
        const bool behind = m_current && timeOf(m_current.get()) > t + kTimeSlack;
        const bool farAhead = !m_pending && m_current && t > timeOf(m_current.get()) + kSeekGap;
        const bool pendingFar = m_pending && t > timeOf(m_pending.get()) + kSeekGap;
        if (!m_started || behind || farAhead || pendingFar) {
            seek(t);
        }
        while (true) {
            if (!m_pending) {
                m_pending = decodeNext();
                if (!m_pending) {
                    break; // end of stream: keep showing the last frame
                }
            }
            if (m_current && timeOf(m_pending.get()) > t + kTimeSlack) {
                break;
            }
            m_current = std::move(m_pending);
            if (timeOf(m_current.get()) + kTimeSlack >= t) {
                break;
            }
        }
        if (!m_current) {
            throw KestrovaError(decodeFailedText());
        }
        return m_current.get();
    }

private:
    double timeOf(const AVFrame* frame) const {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            ts = frame->pts;
        }
        const double s = seconds(ts, m_stream->time_base);
        return std::isnan(s) ? 0 : s - m_offset;
    }

    void seek(double t) {
        m_started = true;
        const double target = std::max(0.0, t + m_offset);
        const auto ts = int64_t(target / av_q2d(m_stream->time_base));
        const int rc = av_seek_frame(m_input.get(), m_index, ts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) {
            // Some files cannot seek; decoding from where we are still gives the frames.
            Log::warning("seek: " + ffmpegErrorText(rc));
            return;
        }
        avcodec_flush_buffers(m_decoder.get());
        m_eof = false;
        m_current.reset();
        m_pending.reset();
    }

    FramePtr decodeNext() {
        FramePtr frame = makeFrame();
        while (true) {
            const int got = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (got == 0) {
                return frame;
            }
            if (got == AVERROR_EOF) {
                return nullptr;
            }
            if (got != AVERROR(EAGAIN)) {
                check(got, "decode video", decodeFailedText());
            }
            if (m_eof) {
                return nullptr;
            }
            const int rc = av_read_frame(m_input.get(), m_packet.get());
            if (rc == AVERROR_EOF) {
                m_eof = true;
                avcodec_send_packet(m_decoder.get(), nullptr);
                continue;
            }
            if (rc == AVERROR_EXIT) {
                throw Cancelled();
            }
            check(rc, "read video", decodeFailedText());
            if (m_packet->stream_index == m_index) {
                const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    check(sent, "decode video", decodeFailedText());
                }
            }
            av_packet_unref(m_packet.get());
        }
    }

    Input m_input;
    PacketPtr m_packet;
    CodecContextPtr m_decoder;
    AVStream* m_stream = nullptr;
    int m_index = -1;
    double m_offset = 0;
    bool m_started = false;
    bool m_eof = false;
    FramePtr m_current;
    FramePtr m_pending;
};

// Turns decoded frames into encoder frames, through a premultiplied image when anything
// is drawn; otherwise straight from the decoder's planes.
class FramePainter {
public:
    FramePainter(const RenderPlan& plan, const AVCodecContext* encoder)
        : m_plan(plan), m_width(encoder->width), m_height(encoder->height),
          m_draws(plan.rotation != 0 || plan.frameFunction || plan.overlay) {}

    FramePtr encoderFrame(const AVFrame* decoded, double t) {
        if (!m_draws) {
            return direct(decoded);
        }
        QImage picture(decoded->width, decoded->height, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) {
            throw std::bad_alloc();
        }
        m_toImage =
            scaler(m_toImage, decoded->width, decoded->height, AVPixelFormat(decoded->format),
                   decoded->width, decoded->height, AV_PIX_FMT_BGRA);
        matchColours(m_toImage, decoded, true);
        uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toImage, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
        picture = upright(picture, m_plan.rotation);
        const QImage frame = composeFrame(std::move(picture), t, m_plan.renderSize,
                                          m_plan.frameFunction, m_plan.overlay.get());
        FramePtr out = newFrame();
        // Only the even top-left part of an odd-sized picture is encoded.
        m_toVideo = scaler(m_toVideo, m_width, m_height, AV_PIX_FMT_BGRA, m_width, m_height,
                           AV_PIX_FMT_YUV420P);
        matchColours(m_toVideo, decoded, false);
        const uint8_t* source[4] = {frame.constBits(), nullptr, nullptr, nullptr};
        const int sourceStrides[4] = {int(frame.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toVideo, source, sourceStrides, 0, m_height, out->data, out->linesize);
        return out;
    }

    ~FramePainter() {
        sws_freeContext(m_toImage);
        sws_freeContext(m_toVideo);
        sws_freeContext(m_direct);
    }
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

private:
    FramePtr direct(const AVFrame* decoded) {
        if (decoded->format == AV_PIX_FMT_YUV420P && decoded->width == m_width &&
            decoded->height == m_height) {
            FramePtr copy(av_frame_clone(decoded));
            if (!copy) {
                throw std::bad_alloc();
            }
            return copy;
        }
        FramePtr out = newFrame();
        m_direct = scaler(m_direct, m_width, m_height, AVPixelFormat(decoded->format), m_width,
                          m_height, AV_PIX_FMT_YUV420P);
        sws_scale(m_direct, decoded->data, decoded->linesize, 0, m_height, out->data,
                  out->linesize);
        return out;
    }

    FramePtr newFrame() const {
        FramePtr frame = makeFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_width;
        frame->height = m_height;
        check(av_frame_get_buffer(frame.get(), 0), "frame buffer", kEncodeFailed);
        return frame;
    }

    static SwsContext* scaler(SwsContext* old, int w, int h, AVPixelFormat from, int toW, int toH,
                              AVPixelFormat to) {
        SwsContext* context = sws_getCachedContext(old, w, h, from, toW, toH, to, SWS_BILINEAR,
                                                   nullptr, nullptr, nullptr);
        if (!context) {
            throw KestrovaError(decodeFailedText());
        }
        return context;
    }

    // Keeps the source's YUV matrix and range through the trip to RGB and back, so HD
    // colours do not shift.
    static void matchColours(SwsContext* context, const AVFrame* decoded, bool toRgb) {
        int space = decoded->colorspace;
        if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB) {
            space = decoded->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        }
        const int* coefficients = sws_getCoefficients(space);
        const bool full =
            decoded->color_range == AVCOL_RANGE_JPEG || decoded->format == AV_PIX_FMT_YUVJ420P;
        if (toRgb) {
            sws_setColorspaceDetails(context, coefficients, full ? 1 : 0, coefficients, 1, 0,
                                     1 << 16, 1 << 16);
        } else {
            sws_setColorspaceDetails(context, coefficients, 1, coefficients, 0, 0, 1 << 16,
                                     1 << 16);
        }
    }

    const RenderPlan& m_plan;
    int m_width;
    int m_height;
    bool m_draws;
    SwsContext* m_toImage = nullptr;
    SwsContext* m_toVideo = nullptr;
    SwsContext* m_direct = nullptr;
};

// The sum of the sound layers, produced in order, chunk by chunk.
class SoundMix {
public:
    SoundMix(const RenderPlan& plan, int sampleRate, int channels, const RunContext& context)
        : m_plan(plan), m_rate(sampleRate), m_channels(channels), m_context(context) {
        m_layers.resize(plan.sound.size());
        m_total = sampleAt(plan.pieces.length());
    }

    int64_t total() const { return m_total; }

    int64_t sampleAt(double seconds) const { return std::llround(seconds * m_rate); }

    // Adds `count` samples from result sample `first` on into `out` (already zeroed).
    void mixInto(std::vector<std::vector<float>>& out, int64_t first, size_t count) {
        for (size_t i = 0; i < m_layers.size(); ++i) {
            fill(i, out, first, count);
        }
        if (m_plan.fadeJoins) {
            applyJoinFades(out, count, first, m_rate, m_plan.pieces);
        }
    }

private:
    struct LayerState {
        std::unique_ptr<media::AudioReader> reader;
        size_t piece = 0;
        bool opened = false;
        bool ended = false;
        std::vector<std::vector<float>> chunk;
    };

    void open(LayerState& state, const SoundLayer& layer, double start) {
        media::AudioReadOptions options;
        options.sampleRate = m_rate;
        options.channels = m_channels;
        options.start = start;
        state.reader = std::make_unique<media::AudioReader>(layer.file, options, m_context);
        state.ended = false;
    }

    void fill(size_t index, std::vector<std::vector<float>>& out, int64_t first, size_t count) {
        const SoundLayer& layer = m_plan.sound[index];
        LayerState& state = m_layers[index];
        size_t done = 0;
        while (done < count) {
            const int64_t at = first + int64_t(done);
            size_t want = count - done;
            if (layer.followsPieces) {
                // Find the piece holding `at` and open its reader at the right place.
                const auto& pieces = m_plan.pieces.pieces;
                while (state.piece < pieces.size() &&
                       at >= sampleAt(m_plan.pieces.joins[state.piece])) {
                    ++state.piece;
                    state.opened = false;
                }
                if (state.piece >= pieces.size()) {
                    return;
                }
                const int64_t pieceEnd = sampleAt(m_plan.pieces.joins[state.piece]);
                if (!state.opened) {
                    const int64_t pieceStart = sampleAt(pieces[state.piece].outputStart);
                    open(state, layer,
                         pieces[state.piece].sourceStart + double(at - pieceStart) / m_rate);
                    state.opened = true;
                }
                want = std::min<size_t>(want, size_t(pieceEnd - at));
            } else if (!state.opened) {
                open(state, layer, 0);
                state.opened = true;
            }
            size_t got = 0;
            if (!state.ended) {
                got = state.reader->read(state.chunk, want);
                if (got == 0) {
                    state.ended = true;
                }
            }
            if (got == 0) {
                // The layer ran out: silence until its piece (or the result) ends.
                if (!layer.followsPieces) {
                    return;
                }
                done += want;
                continue;
            }
            for (int c = 0; c < m_channels; ++c) {
                float* target = out[size_t(c)].data() + done;
                const float* from = state.chunk[size_t(c)].data();
                for (size_t s = 0; s < got; ++s) {
                    target[s] += layer.gain * from[s];
                }
            }
            done += got;
        }
    }

    const RenderPlan& m_plan;
    int m_rate;
    int m_channels;
    RunContext m_context;
    int64_t m_total = 0;
    std::vector<LayerState> m_layers;
};

// The sample rate and channel count of the result's sound: 48 kHz when any layer has at
// least that, else 44.1 kHz; mono only when every layer is mono.
std::pair<int, int> soundFormat(const RenderPlan& plan, const RunContext& context) {
    int rate = 0;
    int channels = 1;
    for (const SoundLayer& layer : plan.sound) {
        const media::AudioReader reader(layer.file, {}, context);
        rate = std::max(rate, reader.facts().sampleRate);
        channels = std::max(channels, std::min(2, reader.facts().channels));
    }
    return {rate >= 48000 ? 48000 : 44100, channels};
}

} // namespace

void applyJoinFades(std::vector<std::vector<float>>& planar, size_t frames, int64_t first,
                    int sampleRate, const KeptPlan& plan) {
    const int64_t last = first + int64_t(frames);
    for (size_t j = 0; j + 1 < plan.joins.size(); ++j) {
        const double join = plan.joins[j];
        if (join <= kJoinFade) {
            continue;
        }
        const auto from = std::max(first, int64_t(std::ceil((join - kJoinFade) * sampleRate)));
        const auto to = std::min(last, int64_t(std::ceil((join + kJoinFade) * sampleRate)));
        for (int64_t s = from; s < to; ++s) {
            const double t = double(s) / sampleRate;
            const double gain = t < join ? (join - t) / kJoinFade : (t - join) / kJoinFade;
            for (auto& channel : planar) {
                channel[size_t(s - first)] *= float(std::clamp(gain, 0.0, 1.0));
            }
        }
    }
}

void render(const RenderPlan& plan, const fs::path& destination, Reporter& reporter) {
    const RunContext& context = reporter.context();
    reporter.checkCancelled();
    VideoSource source(plan.source, context);
    std::optional<AudioEncodeSettings> audio;
    if (!plan.sound.empty()) {
        const auto [rate, channels] = soundFormat(plan, context);
        const int bitrate = plan.encode.audioBitrate;
        audio =
            AudioEncodeSettings{rate, channels, channels == 1 ? std::min(bitrate, 96000) : bitrate};
    }
    VideoEncodeSettings video;
    video.codec = plan.encode.hevc ? VideoCodec::HEVC : VideoCodec::H264;
    video.width = std::max(2, plan.renderSize.width() & ~1);
    video.height = std::max(2, plan.renderSize.height() & ~1);
    video.fpsNum = plan.frame.timescale;
    video.fpsDen = int(plan.frame.value);
    video.bitrate = plan.encode.videoBitrate;
    video.container = plan.encode.fileType == VideoEngine::FileType::QuickTimeMovie ? "mov" : "mp4";
    EncodingMuxer writer(destination, video, audio,
                         AVRational{int(plan.frame.value), plan.frame.timescale});
    FramePainter painter(plan, writer.videoEncoder());

    std::optional<SoundMix> mix;
    int64_t mixed = 0; // result samples mixed and handed to the encoder so far
    if (audio) {
        mix.emplace(plan, audio->sampleRate, audio->channels, context);
    }
    // Mixes and encodes the sound up to `seconds` on the result's timeline.
    const auto soundUntil = [&](double seconds) {
        if (!mix) {
            return;
        }
        const int64_t until = std::min(mix->total(), mix->sampleAt(seconds));
        if (until <= mixed) {
            return;
        }
        const auto count = size_t(until - mixed);
        std::vector<std::vector<float>> chunk(size_t(audio->channels),
                                              std::vector<float>(count, 0));
        mix->mixInto(chunk, mixed, count);
        std::vector<const float*> planes;
        for (const auto& channel : chunk) {
            planes.push_back(channel.data());
        }
        writer.addAudio(planes.data(), int(count));
        mixed = until;
    };

    const double fd = plan.frame.seconds();
    int64_t totalFrames = 0;
    for (const KeptPiece& piece : plan.pieces.pieces) {
        const auto first = int64_t(std::ceil(piece.outputStart / fd - 1e-6));
        const auto end = int64_t(std::ceil((piece.outputStart + piece.length()) / fd - 1e-6));
        totalFrames += std::max<int64_t>(0, end - first);
    }
    int64_t written = 0;
    for (const KeptPiece& piece : plan.pieces.pieces) {
        const double pieceEnd = piece.outputStart + piece.length();
        const auto first = int64_t(std::ceil(piece.outputStart / fd - 1e-6));
        const auto end = int64_t(std::ceil(pieceEnd / fd - 1e-6));
        for (int64_t k = first; k < end; ++k) {
            reporter.checkCancelled();
            const double t = double(k) * fd;
            const AVFrame* decoded = source.frameAt(piece.sourceStart + (t - piece.outputStart));
            FramePtr frame = painter.encoderFrame(decoded, t);
            frame->pts = k;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            writer.encodeVideo(frame.get());
            ++written;
            reporter.progress(double(written) / double(std::max<int64_t>(1, totalFrames)));
            // Sound follows the picture closely so the muxer can interleave as it goes.
            soundUntil(t + fd);
        }
    }
    soundUntil(plan.pieces.length() + 1);
    writer.finish();
}

} // namespace kestrova::VideoComposer
