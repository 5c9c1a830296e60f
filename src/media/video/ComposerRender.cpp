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
    const RunContext& context = reporter.context();
    reporter.checkCancelled();
    // Frames that are only cut and joined go from the decoder to the encoder as they are;
    // frames that only get the overlay laid on top are drawn on in YUV; anything else drawn
    // (a turn upright included) goes through a premultiplied image.
    const bool draws = plan.rotation != 0 || plan.frameFunction || plan.window || plan.overlay;
    const FrameFunction framing = plan.window ? windowFunction(plan.window) : plan.frameFunction;
    // A window is cut out of the decoded frame when its colours allow; an overlay alone is
    // blended into it.
    const bool mayCrop = plan.window && plan.rotation == 0;
    const bool mayBlend = plan.overlay && plan.rotation == 0 && !framing;
    media::VideoDecoder source(plan.source, {.format = QImage::Format_ARGB32_Premultiplied},
                               context);
    std::optional<media::AudioEncodeSettings> audio;
    if (!plan.sound.empty()) {
        const auto [rate, channels] = soundFormat(plan, context);
        const int bitrate = plan.encode.audioBitrate;
        audio = media::AudioEncodeSettings{rate, channels,
                                           channels == 1 ? std::min(bitrate, 96000) : bitrate};
    }
    media::VideoEncodeSettings video;
    video.codec = plan.encode.hevc ? media::VideoCodec::HEVC : media::VideoCodec::H264;
    video.width = std::max(2, plan.renderSize.width() & ~1);
    video.height = std::max(2, plan.renderSize.height() & ~1);
    video.fpsNum = plan.frame.timescale;
    video.fpsDen = int(plan.frame.value);
    video.bitrate = plan.encode.videoBitrate;
    video.container = plan.encode.fileType == VideoEngine::FileType::QuickTimeMovie ? "mov" : "mp4";
    media::VideoEncoder writer(destination, video, audio);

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
        writer.addAudio(chunk, count);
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
    const auto encoded = [&](double t) {
        ++written;
        reporter.progress(double(written) / double(std::max<int64_t>(1, totalFrames)));
        // Sound follows the picture closely so the muxer can interleave as it goes.
        soundUntil(t + fd);
    };
    OverlayCache overlays;
    media::FrameBlender blender;
    media::FrameCropper cropper;
    // Frames are drawn on workers, a few ahead, while the ones before them are encoded here
    // in order.
    constexpr size_t kDrawnAhead = 6;
    std::deque<std::pair<std::future<Drawn>, double>> drawing;
    DrawWorkers workers(draws ? kDrawnAhead : 0);
    const auto encodeDrawn = [&](size_t keep) {
        while (drawing.size() > keep) {
            auto [frame, t] = std::move(drawing.front());
            drawing.pop_front();
            std::visit([&](const auto& made) { writer.addFrame(made); }, frame.get());
            encoded(t);
        }
    };
    for (const KeptPiece& piece : plan.pieces.pieces) {
        const double pieceEnd = piece.outputStart + piece.length();
        const auto first = int64_t(std::ceil(piece.outputStart / fd - 1e-6));
        const auto end = int64_t(std::ceil(pieceEnd / fd - 1e-6));
        for (int64_t k = first; k < end; ++k) {
            reporter.checkCancelled();
            const double t = double(k) * fd;
            const double at = piece.sourceStart + (t - piece.outputStart);
            if (draws) {
                std::optional<media::RawFrame> raw;
                if (mayBlend || mayCrop) {
                    raw = source.rawFrameAt(at);
                    if (!raw) {
                        throw KestrovaError(kDecodeFailed);
                    }
                    if (mayCrop ? !media::FrameCropper::canCrop(*raw, plan.renderSize)
                                : !canComposeRaw(*raw, t, plan.renderSize, *plan.overlay)) {
                        raw.reset();
                    }
                }
                std::optional<media::DecodedFrame> picture;
                if (!raw) {
                    // The same frame again when it was just taken raw: no second decode.
                    picture = source.frameAt(at);
                    if (!picture) {
                        throw KestrovaError(kDecodeFailed);
                    }
                }
                encodeDrawn(kDrawnAhead - 1);
                auto frame = workers.draw([&plan, &framing, &overlays, &blender, &cropper, mayCrop,
                                           t, raw = std::move(raw),
                                           image = picture ? std::move(picture->image)
                                                           : QImage()]() mutable -> Drawn {
                    if (raw && mayCrop) {
                        return composeWindowFrame(*raw, plan.window, t, plan.renderSize,
                                                  plan.overlay.get(), overlays, cropper, blender);
                    }
                    if (raw) {
                        return composeRawFrame(*raw, t, plan.renderSize, *plan.overlay, overlays,
                                               blender);
                    }
                    return composeFrame(std::move(image), t, plan.renderSize, framing,
                                        plan.overlay.get(), &overlays);
                });
                drawing.emplace_back(std::move(frame), t);
            } else {
                const auto frame = source.rawFrameAt(at);
                if (!frame) {
                    throw KestrovaError(kDecodeFailed);
                }
                writer.addFrame(*frame);
                encoded(t);
            }
        }
    }
    encodeDrawn(0);
    soundUntil(plan.pieces.length() + 1);
    writer.finish();
}

} // namespace kestrova::VideoComposer
