#pragma once
// Internal to the media layer: one owning handle per FFmpeg object, the one error-text
// helper, and the safe way to open an input. Never included by a public header, so no
// FFmpeg type reaches the engines.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core/RunContext.h"

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace kestrova::media {

// av_strerror as text; av_err2str does not compile as C++.
std::string ffmpegErrorText(int code);

struct FreeFormatInput {
    void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
// An output context: its file (if opened) is closed, then the context freed.
struct FreeFormatOutput {
    void operator()(AVFormatContext* c) const noexcept {
        if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct FreeCodecContext {
    void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FreeSwr {
    void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct FreeSws {
    void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct FreeAudioFifo {
    void operator()(AVAudioFifo* f) const noexcept { av_audio_fifo_free(f); }
};
struct FreeDictionary {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};
struct FreeFilterGraph {
    void operator()(AVFilterGraph* g) const noexcept { avfilter_graph_free(&g); }
};
// Buffers still out live on; the pool goes when the last comes back.
struct FreeBufferPool {
    void operator()(AVBufferPool* p) const noexcept { av_buffer_pool_uninit(&p); }
};

using FormatInputPtr = std::unique_ptr<AVFormatContext, FreeFormatInput>;
using FormatOutputPtr = std::unique_ptr<AVFormatContext, FreeFormatOutput>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using SwrPtr = std::unique_ptr<SwrContext, FreeSwr>;
using SwsPtr = std::unique_ptr<SwsContext, FreeSws>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreeAudioFifo>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, FreeBufferPool>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FreeFilterGraph>;

FramePtr makeFrame();
PacketPtr makePacket();

// An opened input. The stop token lives beside the context because FFmpeg's interrupt
// callback points at it; the context is declared last so it is closed first.
class Input {
public:
    AVFormatContext* get() const noexcept { return m_format.get(); }
    AVFormatContext* operator->() const noexcept { return m_format.get(); }
    const std::filesystem::path& path() const noexcept { return m_path; }

    // Opens `file` for reading: a regular file through the file protocol only, never with
    // a demuxer that opens other files or addresses (playlists, concat lists, image
    // sequences). With `readStreamInfo` packets are decoded to complete the stream facts
    // (timings, formats); without it only the header is read. Cancellation of `context`
    // aborts blocking reads. Throws KestrovaError ("… isn't a media file Kestrova can
    // read.") or Cancelled.
    static Input open(const std::filesystem::path& file, const RunContext& context,
                      bool readStreamInfo = true);

private:
    std::filesystem::path m_path;
    std::unique_ptr<std::stop_token> m_token;
    FormatInputPtr m_format;
};

// An output file of the muxer `format` (a short name such as "mp4", "ipod", "wav") at
// `file`. The file is opened through avio; the header is not written yet.
FormatOutputPtr openOutput(const std::filesystem::path& file, const char* format);

// Writes the header with `options` (muxer options such as movflags); throws on failure.
void writeHeader(AVFormatContext* output, AVDictionary** options = nullptr);

// Reads the next packet of `input` and sends it to `decoder` when it belongs to
// `streamIndex`; a damaged packet is skipped with a log line, as players do. At the end of
// the file the decoder is sent its flush packet and false is returned. Checks cancellation
// first; a read error throws KestrovaError with `corrupt`.
bool feedDecoder(const Input& input, AVCodecContext* decoder, AVPacket* packet, int streamIndex,
                 const RunContext& context, const char* what, const std::string& corrupt);

// Writes every packet `encoder` has ready to `stream` of `output` (moved from the
// encoder's time base to the stream's, interleaved with the other streams); returns when the
// encoder wants more input or has nothing left. Throws KestrovaError with `failed`.
void drainEncoder(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream,
                  AVPacket* packet, const std::string& failed);

// Throws KestrovaError with `message` (Output::writeFailureText's sentence for a full disk
// or quota) and logs `what` with the FFmpeg error text when `code` is negative. Returns
// `code` otherwise.
int check(int code, const char* what, const std::string& message);

// The sentences for a video that can't be written or read, shared by every writer and reader.
inline constexpr const char* kVideoWriteFailed = "Couldn't write the video.";
inline constexpr const char* kVideoUnreadable = "The video in this file could not be read.";

// The first stream of `type`, or -1.
int firstStream(AVFormatContext* format, AVMediaType type);

// A decoder opened for `stream` with `threads` (0 = automatic). Throws KestrovaError.
CodecContextPtr openDecoder(const AVStream* stream, int threads = 0);

// Seconds of a timestamp in `base`; NaN for AV_NOPTS_VALUE.
double seconds(int64_t ts, AVRational base);

} // namespace kestrova::media
