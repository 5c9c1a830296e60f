#include "GifWriter.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kestrova::media {

namespace {

const char* kCreateFailed = "Couldn't create the GIF.";

constexpr int kCells = 32 * 32 * 32;

inline int cellOf(uint8_t r, uint8_t g, uint8_t b) {
    return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
}

struct Box {
    std::vector<int> cells; // occupied cells
    int64_t weight = 0;
    int lo[3] = {31, 31, 31};
    int hi[3] = {0, 0, 0};
};

void bound(Box& box) {
    for (int c = 0; c < 3; ++c) {
        box.lo[c] = 31;
        box.hi[c] = 0;
    }
    for (const int cell : box.cells) {
        const int v[3] = {cell >> 10 & 31, cell >> 5 & 31, cell & 31};
        for (int c = 0; c < 3; ++c) {
            box.lo[c] = std::min(box.lo[c], v[c]);
            box.hi[c] = std::max(box.hi[c], v[c]);
        }
    }
}

} // namespace

Quantized quantize(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGBA8888
                             ? source
                             : source.convertToFormat(QImage::Format_RGBA8888);
    const int w = image.width();
    const int h = image.height();
    // Per cell: pixel count and colour sums for the weighted mean.
    std::vector<int64_t> count(kCells, 0);
    std::vector<std::array<int64_t, 3>> sum(kCells, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = image.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int cell = cellOf(p[0], p[1], p[2]);
            ++count[size_t(cell)];
            sum[size_t(cell)][0] += p[0];
            sum[size_t(cell)][1] += p[1];
            sum[size_t(cell)][2] += p[2];
        }
    }
    std::vector<Box> boxes(1);
    for (int cell = 0; cell < kCells; ++cell) {
        if (count[size_t(cell)] > 0) {
            boxes[0].cells.push_back(cell);
            boxes[0].weight += count[size_t(cell)];
        }
    }
    bound(boxes[0]);
    // Median cut: split the heaviest splittable box along its longest side at the
    // weighted median until there are 256 boxes.
    while (boxes.size() < 256) {
        int best = -1;
        int64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const int span = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            if (b.cells.size() < 2 || span == 0) {
                continue;
            }
            const int64_t score = b.weight * span;
            if (score > bestScore) {
                bestScore = score;
                best = int(i);
            }
        }
        if (best < 0) {
            break;
        }
        Box& box = boxes[size_t(best)];
        int axis = 0;
        for (int c = 1; c < 3; ++c) {
            if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) {
                axis = c;
            }
        }
        const int shift = axis == 0 ? 10 : axis == 1 ? 5 : 0;
        std::sort(box.cells.begin(), box.cells.end(),
                  [shift](int a, int b) { return (a >> shift & 31) < (b >> shift & 31); });
        int64_t running = 0;
        size_t split = 0;
        for (; split < box.cells.size() - 1; ++split) {
            running += count[size_t(box.cells[split])];
            if (running * 2 >= box.weight) {
                break;
            }
        }
        Box other;
        other.cells.assign(box.cells.begin() + long(split) + 1, box.cells.end());
        box.cells.resize(split + 1);
        box.weight = 0;
        for (const int c : box.cells) {
            box.weight += count[size_t(c)];
        }
        for (const int c : other.cells) {
            other.weight += count[size_t(c)];
        }
        bound(box);
        bound(other);
        boxes.push_back(std::move(other));
    }

    Quantized result;
    std::vector<std::array<int, 3>> colours;
    for (const Box& box : boxes) {
        std::array<int64_t, 3> total{0, 0, 0};
        for (const int c : box.cells) {
            for (int k = 0; k < 3; ++k) {
                total[size_t(k)] += sum[size_t(c)][size_t(k)];
            }
        }
        const int64_t n = std::max<int64_t>(1, box.weight);
        const std::array<int, 3> rgb{int(total[0] / n), int(total[1] / n), int(total[2] / n)};
        colours.push_back(rgb);
        result.palette.push_back(0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 |
                                 uint32_t(rgb[2]));
    }
    // Each occupied cell maps to its nearest palette colour, measured from the cell's mean.
    std::vector<uint8_t> lookup(kCells, 0);
    for (const Box& box : boxes) {
        for (const int c : box.cells) {
            const int64_t n = count[size_t(c)];
            const int r = int(sum[size_t(c)][0] / n);
            const int g = int(sum[size_t(c)][1] / n);
            const int b = int(sum[size_t(c)][2] / n);
            int bestIndex = 0;
            int bestDistance = INT32_MAX;
            for (size_t i = 0; i < colours.size(); ++i) {
                const int dr = r - colours[i][0];
                const int dg = g - colours[i][1];
                const int db = b - colours[i][2];
                const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    bestIndex = int(i);
                }
            }
            lookup[size_t(c)] = uint8_t(bestIndex);
        }
    }
    result.indices.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = image.constScanLine(y);
        uint8_t* out = result.indices.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, p += 4) {
            out[x] = lookup[size_t(cellOf(p[0], p[1], p[2]))];
        }
    }
    return result;
}

struct GifWriter::Impl {
    FormatOutputPtr output;
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    FramePtr frame = makeFrame();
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
    check(avformat_write_header(m->output.get(), &options), "gif header", kCreateFailed);
    av_dict_free(&options);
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
    const Quantized q = quantize(sized);
    AVFrame* frame = m->frame.get();
    frame->format = AV_PIX_FMT_PAL8;
    frame->width = m->width;
    frame->height = m->height;
    check(av_frame_get_buffer(frame, 0), "gif frame", kCreateFailed);
    for (int y = 0; y < m->height; ++y) {
        std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                    q.indices.data() + size_t(y) * size_t(m->width), size_t(m->width));
    }
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    std::fill(palette, palette + 256, 0xFF000000u);
    std::copy(q.palette.begin(), q.palette.end(), palette);
    frame->pts = m->pts;
    const int delay = std::max(1, delayCentiseconds);
    m->pts += delay;
    m->lastDelay = delay;
    check(avcodec_send_frame(m->encoder.get(), frame), "encode gif", kCreateFailed);
    av_frame_unref(frame);
    ++m->frames;
    drainEncoder(m->encoder.get(), m->output.get(), m->stream, m->packet.get(), kCreateFailed);
}

void GifWriter::finish() {
    if (m->finished) {
        return;
    }
    if (m->frames == 0) {
        throw KestrovaError("Couldn't read frames from this video.");
    }
    check(avcodec_send_frame(m->encoder.get(), nullptr), "flush gif", kCreateFailed);
    drainEncoder(m->encoder.get(), m->output.get(), m->stream, m->packet.get(), kCreateFailed);
    // The muxer times each frame by the next one's start; the last one needs its own.
    av_opt_set_int(m->output->priv_data, "final_delay", m->lastDelay, 0);
    check(av_write_trailer(m->output.get()), "gif trailer", kCreateFailed);
    check(avio_closep(&m->output->pb), "close gif", kCreateFailed);
    m->finished = true;
}

} // namespace kestrova::media
