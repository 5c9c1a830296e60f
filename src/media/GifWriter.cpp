#include "GifWriter.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <cstring>
#include <string>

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

struct GifWriter::Impl {
    FormatOutputPtr output;
    CodecContextPtr encoder;
    FilterGraphPtr graph;
    AVFilterContext* source = nullptr; // owned by the graph
    AVFilterContext* sink = nullptr;   // owned by the graph
    AVStream* stream = nullptr;
    FramePtr frame = makeFrame();
    FramePtr mapped = makeFrame();
    PacketPtr packet = makePacket();
    int width = 0;
    int height = 0;
    int64_t pts = 0;
    int frames = 0;
    int lastDelay = 0;
    bool finished = false;

    ~Impl() {
        // The muxer frees the frame it holds back only in its trailer, so an abandoned GIF
        // still gets one (into the temporary file its owner deletes).
        if (output && frames > 0 && !finished) {
            av_write_trailer(output.get());
        }
    }

    void makeGraph() {
        graph.reset(avfilter_graph_alloc());
        if (!graph) {
            throw std::bad_alloc();
        }
        const std::string args = "video_size=" + std::to_string(width) + "x" +
                                 std::to_string(height) +
                                 ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGB32)) +
                                 ":time_base=1/100:pixel_aspect=1/1";
        check(avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, graph.get()),
              "gif palette source", kCreateFailed);
        check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph.get()),
              "gif palette sink", kCreateFailed);
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            throw std::bad_alloc();
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        const int parsed =
            avfilter_graph_parse_ptr(graph.get(), kPaletteGraph, &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        check(parsed, "gif palette graph", kCreateFailed);
        check(avfilter_graph_config(graph.get(), nullptr), "gif palette graph", kCreateFailed);
    }

    // Encodes every frame the palette graph has ready.
    void drainGraph() {
        const AVRational base = av_buffersink_get_time_base(sink);
        for (;;) {
            const int rc = av_buffersink_get_frame(sink, mapped.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            check(rc, "gif palette", kCreateFailed);
            mapped->pts = av_rescale_q(mapped->pts, base, encoder->time_base);
            const int sent = avcodec_send_frame(encoder.get(), mapped.get());
            av_frame_unref(mapped.get());
            check(sent, "encode gif", kCreateFailed);
            drainEncoder(encoder.get(), output.get(), stream, packet.get(), kCreateFailed);
        }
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
    m->makeGraph();
    AVDictionary* options = nullptr;
    // -1 writes no loop block at all; 0 loops forever.
    av_dict_set(&options, "loop", loop == GifLoop::Forever ? "0" : "-1", 0);
    const int written = avformat_write_header(m->output.get(), &options);
    av_dict_free(&options);
    check(written, "gif header", kCreateFailed);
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
    AVFrame* frame = m->frame.get();
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = m->width;
    frame->height = m->height;
    check(av_frame_get_buffer(frame, 0), "gif frame", kCreateFailed);
    for (int y = 0; y < m->height; ++y) {
        std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                    opaque.constScanLine(y), size_t(m->width) * 4);
    }
    frame->pts = m->pts;
    const int delay = std::max(1, delayCentiseconds);
    m->pts += delay;
    m->lastDelay = delay;
    // The graph takes the frame's buffer; the frame is left empty for the next one.
    const int added = av_buffersrc_add_frame(m->source, frame);
    av_frame_unref(frame);
    check(added, "gif palette input", kCreateFailed);
    ++m->frames;
    m->drainGraph();
}

void GifWriter::finish() {
    if (m->finished) {
        return;
    }
    if (m->frames == 0) {
        throw KestrovaError("Couldn't read frames from this video.");
    }
    check(av_buffersrc_add_frame(m->source, nullptr), "gif palette end", kCreateFailed);
    m->drainGraph();
    check(avcodec_send_frame(m->encoder.get(), nullptr), "flush gif", kCreateFailed);
    drainEncoder(m->encoder.get(), m->output.get(), m->stream, m->packet.get(), kCreateFailed);
    // The muxer times each frame by the next one's start; the last one needs its own.
    av_opt_set_int(m->output->priv_data, "final_delay", m->lastDelay, 0);
    check(av_write_trailer(m->output.get()), "gif trailer", kCreateFailed);
    check(avio_closep(&m->output->pb), "close gif", kCreateFailed);
    m->finished = true;
}

} // namespace kestrova::media
