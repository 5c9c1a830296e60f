#include "GifWriter.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova::media {

namespace {

const char* kCreateFailed = "Couldn't create the GIF.";

// A palette per frame from that frame's own colour counts, so a small patch of a strong
// colour keeps an entry of its own; each pixel takes its nearest palette colour. Error
// diffusion scored lower against the source on both test patterns and filmed pictures,
// and made larger files, so pixels are mapped without it.
constexpr const char* kPaletteGraph =
    "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none";

} // namespace

// Each frame's palette depends on that frame alone, so frames are mapped by several
// palette graphs at once (frame i by lane i mod kLanes), while the next frame is read; one
// more thread encodes the mapped frames in their order. A few frames wait in each lane.
struct GifWriter::Impl {
    static constexpr size_t kLanes = 3;
    static constexpr size_t kQueued = 3;

    struct Lane {
        FilterGraphPtr graph;
        AVFilterContext* source = nullptr; // owned by the graph
        AVFilterContext* sink = nullptr;   // owned by the graph
        std::deque<FramePtr> in;           // a null frame ends the input
        std::deque<FramePtr> out;          // mapped, in order
        bool ended = false;                // nothing more comes out
        std::thread thread;
    };

    FormatOutputPtr output;
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    PacketPtr packet = makePacket();
    int width = 0;
    int height = 0;
    int64_t pts = 0;
    int frames = 0;
    int lastDelay = 0;
    bool finished = false;

    std::mutex lock;
    std::condition_variable changed;
    std::exception_ptr failure;
    bool stopping = false;
    bool encoded = false;
    Lane lanes[kLanes];
    std::thread encoding;

    ~Impl() {
        stop();
        // The muxer frees the frame it holds back only in its trailer, so an abandoned GIF
        // still gets one (into the temporary file its owner deletes).
        if (output && frames > 0 && !finished) {
            av_write_trailer(output.get());
        }
    }

    void stop() noexcept {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        changed.notify_all();
        for (Lane& lane : lanes) {
            if (lane.thread.joinable()) {
                lane.thread.join();
            }
        }
        if (encoding.joinable()) {
            encoding.join();
        }
    }

    void makeGraph(Lane& lane) const {
        lane.graph.reset(avfilter_graph_alloc());
        if (!lane.graph) {
            throw std::bad_alloc();
        }
        const std::string args = "video_size=" + std::to_string(width) + "x" +
                                 std::to_string(height) +
                                 ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGB32)) +
                                 ":time_base=1/100:pixel_aspect=1/1";
        check(avfilter_graph_create_filter(&lane.source, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, lane.graph.get()),
              "gif palette source", kCreateFailed);
        check(avfilter_graph_create_filter(&lane.sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, lane.graph.get()),
              "gif palette sink", kCreateFailed);
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            throw std::bad_alloc();
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = lane.source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = lane.sink;
        const int parsed =
            avfilter_graph_parse_ptr(lane.graph.get(), kPaletteGraph, &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        check(parsed, "gif palette graph", kCreateFailed);
        check(avfilter_graph_config(lane.graph.get(), nullptr), "gif palette graph", kCreateFailed);
    }

    void start() {
        for (Lane& lane : lanes) {
            makeGraph(lane);
        }
        for (Lane& lane : lanes) {
            lane.thread = std::thread([this, &lane] { guarded([&] { map(lane); }); });
        }
        encoding = std::thread([this] { guarded([&] { encode(); }); });
    }

    // Runs a thread's work; its failure stops the others and reaches the caller.
    void guarded(const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            std::lock_guard guard(lock);
            if (!failure) {
                failure = std::current_exception();
            }
            changed.notify_all();
        }
    }

    void throwFailure() {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Hands a frame (null: the end, to every lane) to its lane, waiting while the lane is
    // full. Throws what a thread failed with.
    void push(FramePtr frame, size_t index) {
        std::unique_lock guard(lock);
        Lane& lane = lanes[index % kLanes];
        changed.wait(guard, [&] { return lane.in.size() < kQueued || failure; });
        throwFailure();
        lane.in.push_back(std::move(frame));
        changed.notify_all();
    }

    void end() {
        std::unique_lock guard(lock);
        throwFailure();
        for (Lane& lane : lanes) {
            lane.in.push_back(nullptr);
        }
        changed.notify_all();
        changed.wait(guard, [&] { return encoded || failure; });
        throwFailure();
    }

    void map(Lane& lane) {
        const AVRational base = av_buffersink_get_time_base(lane.sink);
        for (;;) {
            FramePtr frame;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return !lane.in.empty() || stopping || failure; });
                if (stopping || failure) {
                    return;
                }
                frame = std::move(lane.in.front());
                lane.in.pop_front();
                changed.notify_all();
            }
            const bool last = !frame;
            // The graph takes the frame's buffer; a null frame ends the input.
            check(av_buffersrc_add_frame(lane.source, frame.get()), "gif palette input",
                  kCreateFailed);
            for (;;) {
                FramePtr mapped = makeFrame();
                const int rc = av_buffersink_get_frame(lane.sink, mapped.get());
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                    break;
                }
                check(rc, "gif palette", kCreateFailed);
                mapped->pts = av_rescale_q(mapped->pts, base, encoder->time_base);
                std::lock_guard guard(lock);
                lane.out.push_back(std::move(mapped));
                changed.notify_all();
            }
            if (last) {
                std::lock_guard guard(lock);
                lane.ended = true;
                changed.notify_all();
                return;
            }
        }
    }

    // Encodes the mapped frames in their order: frame i comes out of lane i mod kLanes, and
    // the first lane found empty and ended marks the end.
    void encode() {
        for (size_t index = 0;; ++index) {
            Lane& lane = lanes[index % kLanes];
            FramePtr mapped;
            {
                std::unique_lock guard(lock);
                changed.wait(
                    guard, [&] { return !lane.out.empty() || lane.ended || stopping || failure; });
                if (stopping || failure) {
                    return;
                }
                if (lane.out.empty()) {
                    break;
                }
                mapped = std::move(lane.out.front());
                lane.out.pop_front();
                changed.notify_all();
            }
            check(avcodec_send_frame(encoder.get(), mapped.get()), "encode gif", kCreateFailed);
            drainEncoder(encoder.get(), output.get(), stream, packet.get(), kCreateFailed);
        }
        check(avcodec_send_frame(encoder.get(), nullptr), "flush gif", kCreateFailed);
        drainEncoder(encoder.get(), output.get(), stream, packet.get(), kCreateFailed);
        std::lock_guard guard(lock);
        encoded = true;
        changed.notify_all();
    }
};

GifWriter::GifWriter(const std::filesystem::path& file, int width, int height, GifLoop loop)
    : m(std::make_unique<Impl>()) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        throw KestrovaError(kCreateFailed);
    }
    m->width = width;
    m->height = height;
    m->output = openOutput(file, "gif");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) {
        throw KestrovaError(kCreateFailed);
    }
    m->encoder.reset(avcodec_alloc_context3(codec));
    if (!m->encoder) {
        throw std::bad_alloc();
    }
    m->encoder->width = width;
    m->encoder->height = height;
    m->encoder->pix_fmt = AV_PIX_FMT_PAL8;
    m->encoder->time_base = AVRational{1, 100};
    check(avcodec_open2(m->encoder.get(), codec, nullptr), "open gif encoder", kCreateFailed);
    m->stream = avformat_new_stream(m->output.get(), nullptr);
    if (!m->stream) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_from_context(m->stream->codecpar, m->encoder.get()), "gif stream",
          kCreateFailed);
    m->stream->time_base = AVRational{1, 100};
    AVDictionary* options = nullptr;
    // -1 writes no loop block at all; 0 loops forever.
    av_dict_set(&options, "loop", loop == GifLoop::Forever ? "0" : "-1", 0);
    const int written = avformat_write_header(m->output.get(), &options);
    av_dict_free(&options);
    check(written, "gif header", kCreateFailed);
    m->start();
}

GifWriter::~GifWriter() = default;

int GifWriter::frameCount() const noexcept {
    return m->frames;
}

void GifWriter::addFrame(const QImage& image, int delayCentiseconds) {
    if (m->finished) {
        throw std::logic_error("GifWriter::addFrame after finish");
    }
    const QImage sized =
        image.width() == m->width && image.height() == m->height
            ? image
            : image.scaled(m->width, m->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // 0xffRRGGBB in native byte order, as the graph's RGB32 input is.
    const QImage opaque = sized.format() == QImage::Format_RGB32
                              ? sized
                              : sized.convertToFormat(QImage::Format_RGB32);
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = m->width;
    frame->height = m->height;
    check(av_frame_get_buffer(frame.get(), 0), "gif frame", kCreateFailed);
    for (int y = 0; y < m->height; ++y) {
        std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                    opaque.constScanLine(y), size_t(m->width) * 4);
    }
    frame->pts = m->pts;
    const int delay = std::max(1, delayCentiseconds);
    m->push(std::move(frame), size_t(m->frames));
    m->pts += delay;
    m->lastDelay = delay;
    ++m->frames;
}

void GifWriter::finish() {
    if (m->finished) {
        return;
    }
    if (m->frames == 0) {
        throw KestrovaError("Couldn't read frames from this video.");
    }
    m->end();
    // The muxer times each frame by the next one's start; the last one needs its own.
    av_opt_set_int(m->output->priv_data, "final_delay", m->lastDelay, 0);
    check(av_write_trailer(m->output.get()), "gif trailer", kCreateFailed);
    check(avio_closep(&m->output->pb), "close gif", kCreateFailed);
    m->finished = true;
}

} // namespace kestrova::media
