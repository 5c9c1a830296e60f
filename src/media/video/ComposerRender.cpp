#include "ComposerRender.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"
#include "media/VideoEncoder.h"
#include "media/VideoFrames.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::VideoComposer {
namespace {

const char* const kDecodeFailed = "Kestrova can't decode the video in this file.";

// The sum of the sound layers, produced in order, chunk by chunk.
class SoundMix {
public:
    SoundMix(const RenderPlan& plan, int sampleRate, int channels, const RunContext& context)
        : m_plan(plan), m_rate(sampleRate), m_channels(channels), m_context(context) {
        m_layers.resize(plan.sound.size());
        for (size_t i = 0; i < plan.sound.size(); ++i) {
            if (plan.sound[i].start) {
                m_layers[i].offset = *plan.sound[i].start;
                continue;
            }
            const auto audio = media::probe(plan.sound[i].file, context).audio;
            m_layers[i].offset = audio ? audio->start : 0.0;
        }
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
        // Seconds of the file before its sound begins, and the silence still owed for them.
        double offset = 0;
        int64_t lead = 0;
        size_t piece = 0;
        bool opened = false;
        bool ended = false;
        std::vector<std::vector<float>> chunk;
    };

    // Opens the layer's reader at `start` seconds of the file. Sound that begins later in
    // the file than `start` is preceded by silence, so it stays in sync with the picture.
    void open(LayerState& state, const SoundLayer& layer, double start) {
        media::AudioReadOptions options;
        options.sampleRate = m_rate;
        options.channels = m_channels;
        options.start = std::max(0.0, start - state.offset);
        state.lead = std::max<int64_t>(0, sampleAt(state.offset - start));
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
            if (state.lead > 0) {
                const auto silence = size_t(std::min<int64_t>(state.lead, int64_t(want)));
                state.lead -= int64_t(silence);
                done += silence;
                continue;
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

// An output frame as drawn: a picture, or a decoded frame that never left YUV.
using Drawn = std::variant<QImage, media::RawFrame>;

// A few threads that draw frames in the order they are handed in. Starting a thread per
// frame cost more than some of the drawings. The destructor lets queued drawings finish
// (they refer to the caller's state, which must outlive this) and joins.
class DrawWorkers {
public:
    explicit DrawWorkers(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    }
    ~DrawWorkers() {
        {
            const std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_wake.notify_all();
    }
    DrawWorkers(const DrawWorkers&) = delete;
    DrawWorkers& operator=(const DrawWorkers&) = delete;

    std::future<Drawn> draw(std::function<Drawn()> drawing) {
        std::packaged_task<Drawn()> task(std::move(drawing));
        auto drawn = task.get_future();
        {
            const std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(task));
        }
        m_wake.notify_one();
        return drawn;
    }

private:
    void work() {
        while (true) {
            std::packaged_task<Drawn()> task;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty()) {
                    return;
                }
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task(); // an exception is kept for the future
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<Drawn()>> m_queue;
    bool m_closing = false;
    std::vector<std::jthread> m_threads; // last: joined before the queue goes
};

// The encoder's sound: the layers' format, and a mono result at no more than 96 kb/s.
std::optional<media::AudioEncodeSettings> audioSettings(const RenderPlan& plan,
                                                        const RunContext& context) {
    std::optional<media::AudioEncodeSettings> audio;
    if (!plan.sound.empty()) {
        const auto [rate, channels] = soundFormat(plan, context);
        const int bitrate = plan.encode.audioBitrate;
        audio = media::AudioEncodeSettings{rate, channels,
                                           channels == 1 ? std::min(bitrate, 96000) : bitrate};
    }
    return audio;
}

media::VideoEncodeSettings videoSettings(const RenderPlan& plan) {
    media::VideoEncodeSettings video;
    video.codec = plan.encode.hevc ? media::VideoCodec::HEVC : media::VideoCodec::H264;
    video.width = std::max(2, plan.renderSize.width() & ~1);
    video.height = std::max(2, plan.renderSize.height() & ~1);
    video.fpsNum = plan.frame.timescale;
    video.fpsDen = int(plan.frame.value);
    video.bitrate = plan.encode.videoBitrate;
    video.container = plan.encode.fileType == VideoEngine::FileType::QuickTimeMovie ? "mov" : "mp4";
    return video;
}

// The output frames [first, end) of a piece on the grid of frame duration `fd`.
std::pair<int64_t, int64_t> frameRange(const KeptPiece& piece, double fd) {
    const double pieceEnd = piece.outputStart + piece.length();
    const auto first = int64_t(std::ceil(piece.outputStart / fd - 1e-6));
    const auto end = int64_t(std::ceil(pieceEnd / fd - 1e-6));
    return {first, end};
}

// One render: the source, the encoder, the sound mixed so far, the frames being drawn and
// the progress.
class RenderRun {
public:
    RenderRun(const RenderPlan& plan, const fs::path& destination, Reporter& reporter)
        : m_plan(plan), m_reporter(reporter),
          m_framing(plan.window ? windowFunction(plan.window) : plan.frameFunction),
          m_source(plan.source, {.format = QImage::Format_ARGB32_Premultiplied},
                   reporter.context()),
          m_audio(audioSettings(plan, reporter.context())),
          m_writer(destination, videoSettings(plan), m_audio), m_fd(plan.frame.seconds()),
          m_workers(m_draws ? kDrawnAhead : 0) {
        if (m_audio) {
            m_mix.emplace(plan, m_audio->sampleRate, m_audio->channels, reporter.context());
        }
        for (const KeptPiece& piece : plan.pieces.pieces) {
            const auto [first, end] = frameRange(piece, m_fd);
            m_totalFrames += std::max<int64_t>(0, end - first);
        }
    }

    void encodeAll() {
        for (const KeptPiece& piece : m_plan.pieces.pieces) {
            const auto [first, end] = frameRange(piece, m_fd);
            for (int64_t k = first; k < end; ++k) {
                m_reporter.checkCancelled();
                const double t = double(k) * m_fd;
                const double at = piece.sourceStart + (t - piece.outputStart);
                if (m_draws) {
                    drawFrame(t, at);
                } else {
                    const auto frame = m_source.rawFrameAt(at);
                    if (!frame) {
                        throw KestrovaError(kDecodeFailed);
                    }
                    m_writer.addFrame(*frame);
                    encoded(t);
                }
            }
        }
        encodeDrawn(0);
        soundUntil(m_plan.pieces.length() + 1);
        m_writer.finish();
    }

private:
    // Frames are drawn on workers, a few ahead, while the ones before them are encoded here
    // in order.
    static constexpr size_t kDrawnAhead = 6;

    // Mixes and encodes the sound up to `seconds` on the result's timeline.
    void soundUntil(double seconds) {
        if (!m_mix) {
            return;
        }
        const int64_t until = std::min(m_mix->total(), m_mix->sampleAt(seconds));
        if (until <= m_mixed) {
            return;
        }
        const auto count = size_t(until - m_mixed);
        std::vector<std::vector<float>> chunk(size_t(m_audio->channels),
                                              std::vector<float>(count, 0));
        m_mix->mixInto(chunk, m_mixed, count);
        m_writer.addAudio(chunk, count);
        m_mixed = until;
    }

    void encoded(double t) {
        ++m_written;
        m_reporter.progress(double(m_written) / double(std::max<int64_t>(1, m_totalFrames)));
        // Sound follows the picture closely so the muxer can interleave as it goes.
        soundUntil(t + m_fd);
    }

    void encodeDrawn(size_t keep) {
        while (m_drawing.size() > keep) {
            auto [frame, t] = std::move(m_drawing.front());
            m_drawing.pop_front();
            std::visit([&](const auto& made) { m_writer.addFrame(made); }, frame.get());
            encoded(t);
        }
    }

    // The decoded frame at `at` in YUV, when it can be cropped or blended there as it is.
    std::optional<media::RawFrame> usableRawFrame(double t, double at) {
        std::optional<media::RawFrame> raw;
        if (m_mayBlend || m_mayCrop) {
            raw = m_source.rawFrameAt(at);
            if (!raw) {
                throw KestrovaError(kDecodeFailed);
            }
            if (m_mayCrop ? !media::FrameCropper::canCrop(*raw, m_plan.renderSize)
                          : !canComposeRaw(*raw, t, m_plan.renderSize, *m_plan.overlay)) {
                raw.reset();
            }
        }
        return raw;
    }

    // Decodes the frame at `at` and hands its drawing at `t` to a worker.
    void drawFrame(double t, double at) {
        std::optional<media::RawFrame> raw = usableRawFrame(t, at);
        std::optional<media::DecodedFrame> picture;
        if (!raw) {
            // The same frame again when it was just taken raw: no second decode.
            picture = m_source.frameAt(at);
            if (!picture) {
                throw KestrovaError(kDecodeFailed);
            }
        }
        encodeDrawn(kDrawnAhead - 1);
        auto frame = m_workers.draw([this, t, raw = std::move(raw),
                                     image = picture ? std::move(picture->image)
                                                     : QImage()]() mutable -> Drawn {
            if (raw && m_mayCrop) {
                return composeWindowFrame(*raw, m_plan.window, t, m_plan.renderSize,
                                          m_plan.overlay.get(), m_overlays, m_cropper, m_blender);
            }
            if (raw) {
                return composeRawFrame(*raw, t, m_plan.renderSize, *m_plan.overlay, m_overlays,
                                       m_blender);
            }
            return composeFrame(std::move(image), t, m_plan.renderSize, m_framing,
                                m_plan.overlay.get(), &m_overlays);
        });
        m_drawing.emplace_back(std::move(frame), t);
    }

    const RenderPlan& m_plan;
    Reporter& m_reporter;
    // Frames that are only cut and joined go from the decoder to the encoder as they are;
    // frames that only get the overlay laid on top are drawn on in YUV; anything else drawn
    // (a turn upright included) goes through a premultiplied image.
    const bool m_draws =
        m_plan.rotation != 0 || m_plan.frameFunction || m_plan.window || m_plan.overlay;
    const FrameFunction m_framing;
    // A window is cut out of the decoded frame when its colours allow; an overlay alone is
    // blended into it.
    const bool m_mayCrop = m_plan.window && m_plan.rotation == 0;
    const bool m_mayBlend = m_plan.overlay && m_plan.rotation == 0 && !m_framing;
    media::VideoDecoder m_source;
    std::optional<media::AudioEncodeSettings> m_audio;
    media::VideoEncoder m_writer;
    std::optional<SoundMix> m_mix;
    int64_t m_mixed = 0; // result samples mixed and handed to the encoder so far
    const double m_fd;
    int64_t m_totalFrames = 0;
    int64_t m_written = 0;
    OverlayCache m_overlays;
    media::FrameBlender m_blender;
    media::FrameCropper m_cropper;
    std::deque<std::pair<std::future<Drawn>, double>> m_drawing;
    DrawWorkers m_workers; // last: its queued drawings use the members above
};

} // namespace

void applyJoinFades(std::vector<std::vector<float>>& planar, size_t frames, int64_t first,
                    int sampleRate, const KeptPlan& plan) {
    const int64_t last = first + int64_t(frames);
    for (size_t j = 0; j + 1 < plan.joins.size(); ++j) {
        const double join = plan.joins[j];
        const auto from = std::max(first, int64_t(std::ceil((join - kJoinFade) * sampleRate)));
        const auto to = std::min(last, int64_t(std::ceil((join + kJoinFade) * sampleRate)));
        for (int64_t s = from; s < to; ++s) {
            const float gain = joinGain(plan, double(s) / sampleRate);
            for (auto& channel : planar) {
                channel[size_t(s - first)] *= gain;
            }
        }
    }
}

void render(const RenderPlan& plan, const fs::path& destination, Reporter& reporter) {
    reporter.checkCancelled();
    RenderRun(plan, destination, reporter).encodeAll();
}

} // namespace kestrova::VideoComposer
