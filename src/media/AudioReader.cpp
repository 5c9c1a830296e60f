#include "AudioReader.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrova::media {

struct AudioReader::Impl {
    Impl(const std::filesystem::path& file, const RunContext& c)
        : context(c), input(Input::open(file, c)) {}
    RunContext context;
    Input input;
    int streamIndex = -1;
    CodecContextPtr decoder;
    SwrPtr swr;
    AudioFifoPtr fifo;
    FramePtr frame = makeFrame();
    PacketPtr packet = makePacket();
    AudioSourceFacts facts;
    int outRate = 0;
    int outChannels = 0;
    // What the resampler was set up for: a frame that differs would be read out of bounds.
    int inFormat = -1;
    int inChannels = 0;
    int inRate = 0;
    std::optional<double> trimTo; // after a seek: seconds from the origin where output starts
    double origin = 0;            // stream time of the first sample of a whole decode
    bool demuxDone = false;
    bool decoderDone = false;
    bool flushed = false;

    void configureResampler(const AVFrame* first, ResampleQuality quality);
    void pushConverted(const AVFrame* source);
    bool pump();
    // The first decoded frame into `frame`: the resampler is made from its true layout and
    // format.
    void receiveFirst();
    // Sets the origin from the first frame, then seeks to just before `start`.
    void seekBefore(double start, const AVStream* stream);
};

namespace {
const char* kCannotStart = "Couldn't read the audio.";
const char* kFailed = "Reading failed.";
const char* kUnsupported = "Unsupported audio format.";
} // namespace

void AudioReader::Impl::configureResampler(const AVFrame* first, ResampleQuality quality) {
    AVChannelLayout inLayout{};
    if (first->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, first->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&inLayout, &first->ch_layout);
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout,
                                 AVSampleFormat(first->format), first->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    check(rc, "resampler", kUnsupported);
    swr.reset(raw);
    // The resampler's own float mixes add channels at 0.707 each with no headroom: stereo to
    // mono comes out 3 dB up and clips on loud sound, mono to stereo 3 dB down. Mono is the
    // average and is copied to both sides; other layouts are scaled to stay in full scale.
    inChannels = first->ch_layout.nb_channels;
    if (inChannels == 2 && outChannels == 1) {
        const double average[] = {0.5, 0.5};
        check(swr_set_matrix(raw, average, 2), "downmix", kUnsupported);
    } else if (inChannels == 1 && outChannels == 2) {
        const double copy[] = {1.0, 1.0};
        check(swr_set_matrix(raw, copy, 1), "upmix", kUnsupported);
    } else if (inChannels != outChannels) {
        av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
    }
    if (quality == ResampleQuality::High && first->sample_rate != outRate) {
        av_opt_set_int(raw, "resampler", SWR_ENGINE_SOXR, 0);
        av_opt_set_int(raw, "precision", 28, 0);
    }
    check(swr_init(raw), "resampler init", kUnsupported);
    inFormat = first->format;
    inRate = first->sample_rate;
    fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, outChannels, 4096));
    if (!fifo) {
        throw std::bad_alloc();
    }
}

void AudioReader::Impl::pushConverted(const AVFrame* source) {
    int inSamples = source ? source->nb_samples : 0;
    std::vector<const uint8_t*> in;
    if (source && (source->format != inFormat || source->ch_layout.nb_channels != inChannels ||
                   source->sample_rate != inRate)) {
        throw KestrovaError(kUnsupported);
    }
    if (source) {
        // After a seek, the samples before the start are dropped by each frame's own time
        // stamp, at the source rate, before anything reaches the resampler: codecs whose
        // packets hold several frames or start with a decoder delay (WMA) line up too.
        int drop = 0;
        if (trimTo) {
            const AVStream* s = input.get()->streams[streamIndex];
            const int64_t pts = source->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                const double rate = source->sample_rate;
                double at = (seconds(pts, s->time_base) - origin) * rate; // in samples
                // Stamps coarser than a sample (ASF's milliseconds) are snapped to the frame
                // grid from the origin when they lie within their rounding of it.
                const double tick = av_q2d(s->time_base) * rate;
                if (tick > 1) {
                    const double grid = std::round(at / inSamples) * inSamples;
                    if (std::abs(grid - at) <= 2 * tick) {
                        at = grid;
                    }
                }
                const int64_t early = std::llround(*trimTo * rate - at);
                drop = int(std::clamp<int64_t>(early, 0, inSamples));
            }
            if (drop == inSamples) {
                return;
            }
            trimTo.reset();
        }
        const auto format = AVSampleFormat(source->format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const int channelCount = source->ch_layout.nb_channels;
        const size_t step =
            size_t(drop) * size_t(av_get_bytes_per_sample(format)) * (planar ? 1 : channelCount);
        for (int c = 0; c < (planar ? channelCount : 1); ++c) {
            in.push_back(source->extended_data[c] + step);
        }
        inSamples -= drop;
    }
    const int capacity = swr_get_out_samples(swr.get(), inSamples);
    if (capacity <= 0) {
        return;
    }
    std::vector<std::vector<float>> buffers(static_cast<size_t>(outChannels),
                                            std::vector<float>(static_cast<size_t>(capacity)));
    std::vector<uint8_t*> pointers;
    for (auto& b : buffers) {
        pointers.push_back(reinterpret_cast<uint8_t*>(b.data()));
    }
    const int got = check(
        swr_convert(swr.get(), pointers.data(), capacity, source ? in.data() : nullptr, inSamples),
        "resample", kFailed);
    if (got <= 0) {
        return;
    }
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(pointers.data()), got) < got) {
        throw std::bad_alloc();
    }
}

// Decodes until at least one frame more is in the fifo, or the end. False at the end.
bool AudioReader::Impl::pump() {
    while (true) {
        int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0) {
            if (!swr) {
                throw std::logic_error("resampler missing");
            }
            pushConverted(frame.get());
            av_frame_unref(frame.get());
            return true;
        }
        if (rc == AVERROR_EOF) {
            decoderDone = true;
            if (!flushed) {
                flushed = true;
                pushConverted(nullptr);
                return true;
            }
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            check(rc, "decode audio", kFailed);
        }
        if (demuxDone) {
            return false;
        }
        demuxDone = !feedDecoder(input, decoder.get(), packet.get(), streamIndex, context, "audio",
                                 kFailed);
    }
}

namespace {

// The source's facts from its header; throws when it has no usable rate or channels.
void readFacts(AudioSourceFacts& facts, AVFormatContext* format, const AVStream* stream) {
    facts.sampleRate = stream->codecpar->sample_rate;
    facts.channels = stream->codecpar->ch_layout.nb_channels;
    facts.codec = avcodec_get_name(stream->codecpar->codec_id);
    facts.container = format->iformat->name;
    facts.bitrate = stream->codecpar->bit_rate;
    facts.hasVideo = firstStream(format, AVMEDIA_TYPE_VIDEO) >= 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        facts.duration = seconds(stream->duration, stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.duration = double(format->duration) / AV_TIME_BASE;
    }
    if (facts.sampleRate <= 0 || facts.channels <= 0) {
        throw KestrovaError(kCannotStart);
    }
}

} // namespace

void AudioReader::Impl::receiveFirst() {
    while (true) {
        context.checkCancelled();
        int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0 || rc == AVERROR_EOF || demuxDone) {
            return;
        }
        demuxDone = !feedDecoder(input, decoder.get(), packet.get(), streamIndex, context, "audio",
                                 kCannotStart);
    }
}

void AudioReader::Impl::seekBefore(double start, const AVStream* stream) {
    AVFormatContext* format = input.get();
    // Sample 0 is the first sample a decode from the beginning gives. Its time stamp is
    // the stream's start, except behind a decoder delay the stamps do not hide (WMA in
    // ASF stamps its first frame 2 × 2048 samples late), so it is read, not assumed.
    origin =
        stream->start_time != AV_NOPTS_VALUE ? seconds(stream->start_time, stream->time_base) : 0.0;
    receiveFirst();
    if (frame->nb_samples > 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        origin = seconds(frame->best_effort_timestamp, stream->time_base);
    }
    av_frame_unref(frame.get());
    // Half a second early: lapped transforms (AAC, Vorbis, WMA) and the MP3 bit reservoir
    // need the frames before the start to decode it; the extra samples are dropped.
    constexpr double kPreroll = 0.5;
    int64_t target = int64_t(std::max(0.0, start - kPreroll) * AV_TIME_BASE);
    if (format->start_time != AV_NOPTS_VALUE) {
        target += format->start_time;
    }
    avformat_seek_file(format, -1, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());
    demuxDone = false;
    trimTo = start;
}

AudioReader::AudioReader(const std::filesystem::path& file, const AudioReadOptions& options,
                         const RunContext& context)
    : m(std::make_unique<Impl>(file, context)) {
    AVFormatContext* format = m->input.get();
    m->streamIndex = firstStream(format, AVMEDIA_TYPE_AUDIO);
    if (m->streamIndex < 0) {
        throw KestrovaError("This file has no sound.");
    }
    // Only the chosen stream is demuxed; the others are dropped before they are read.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != m->streamIndex) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* stream = format->streams[m->streamIndex];
    m->decoder = openDecoder(stream);
    readFacts(m->facts, format, stream);
    const AudioSourceFacts& facts = m->facts;
    m->outRate = options.sampleRate.value_or(facts.sampleRate);
    m->outChannels = options.channels.value_or(facts.channels);
    if (m->outRate <= 0 || m->outChannels <= 0) {
        Log::warning("audio read: asked for " + std::to_string(m->outRate) + " Hz, " +
                     std::to_string(m->outChannels) + " channels");
        throw KestrovaError(kUnsupported);
    }
    if (options.start > 0) {
        m->seekBefore(options.start, stream);
    }
    m->receiveFirst();
    if (m->frame->nb_samples == 0) {
        // Nothing decodes: an empty stream. Reads answer 0.
        m->decoderDone = true;
        m->flushed = true;
        return;
    }
    m->configureResampler(m->frame.get(), options.quality);
    m->pushConverted(m->frame.get());
    av_frame_unref(m->frame.get());
}

AudioReader::~AudioReader() = default;

const AudioSourceFacts& AudioReader::facts() const noexcept {
    return m->facts;
}
int AudioReader::sampleRate() const noexcept {
    return m->outRate;
}
int AudioReader::channels() const noexcept {
    return m->outChannels;
}

size_t AudioReader::read(std::vector<std::vector<float>>& planar, size_t maxFrames) {
    planar.resize(size_t(m->outChannels));
    if (!m->fifo || maxFrames == 0) {
        for (auto& c : planar) {
            c.clear();
        }
        return 0;
    }
    while (size_t(av_audio_fifo_size(m->fifo.get())) < maxFrames && m->pump()) {
    }
    const int count = std::min(av_audio_fifo_size(m->fifo.get()), int(maxFrames));
    std::vector<void*> pointers;
    for (auto& c : planar) {
        c.resize(size_t(count));
        pointers.push_back(c.data());
    }
    if (count > 0) {
        av_audio_fifo_read(m->fifo.get(), pointers.data(), count);
    }
    return size_t(count);
}

std::vector<std::vector<float>> AudioReader::readAll() {
    std::vector<std::vector<float>> all(size_t(m->outChannels));
    std::vector<std::vector<float>> chunk;
    while (read(chunk, 65536) > 0) {
        for (size_t c = 0; c < all.size(); ++c) {
            all[c].insert(all[c].end(), chunk[c].begin(), chunk[c].end());
        }
    }
    return all;
}

} // namespace kestrova::media
