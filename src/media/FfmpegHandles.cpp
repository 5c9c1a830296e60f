#include "FfmpegHandles.h"

#include "MediaProbe.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::media {
namespace {

// The demuxers of the containers the catalog takes in (its own types and the foreign sets
// converted to MP4). Only these: many others open a second file named by, or beside, the
// input (a VobSub index its .sub, playlists and manifests their parts, concat lists, image
// sequences, session descriptions their addresses), and a list of refusals would miss the
// next one. None of these opens anything but the input.
// Movies: mov (mp4 m4v mov qt 3gp 3g2 f4v), matroska (mkv mk3d webm), avi, flv, asf (wmv),
// mpegts (ts mts m2ts), mpeg and mpegvideo (mpg mpeg vob), ogg (ogv), rm (rmvb). Sound: m4a,
// mp3, wav, aiff, flac, aac, caf and the foreign ones (ogg opus wma ape wv ac3 eac3 dts amr
// mka tta). GIF: animated GIFs, which the layer also writes and reads back.
const std::set<std::string> kContainerDemuxers{
    "mov", "matroska", "avi", "flv",   "asf",  "mpegts", "mpeg", "mpegvideo", "ogg",
    "rm",  "mp3",      "wav", "aiff",  "flac", "aac",    "caf",  "ape",       "wv",
    "ac3", "eac3",     "dts", "dtshd", "amr",  "tta",    "gif"};

// A demuxer's name lists its aliases: "mov,mp4,m4a,3gp,3g2,mj2".
bool isContainerDemuxer(const std::string& names) {
    return std::ranges::any_of(Strings::split(names, ","), [](const std::string& name) {
        return kContainerDemuxers.count(name) > 0;
    });
}

// FFmpeg's own log goes to standard error; only its errors are worth a line there.
void quietLogs() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}

std::string quoted(const fs::path& file) {
    return "\u201C" + file.filename().string() + "\u201D";
}

} // namespace

const std::string& inputFormatWhitelist() {
    static const std::string list = [] {
        std::string names;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!isContainerDemuxer(format->name)) {
                continue;
            }
            if (!names.empty()) {
                names += ',';
            }
            names += format->name;
        }
        return names;
    }();
    return list;
}

void checkInputFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        throw KestrovaError("Kestrova can't find " + quoted(file) + ".");
    }
    if (!fs::is_regular_file(file, ec)) {
        throw KestrovaError(quoted(file) + " isn't a media file Kestrova can read.");
    }
}

std::string ffmpegErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

Input Input::open(const fs::path& file, const RunContext& context, bool readStreamInfo) {
    quietLogs();
    checkInputFile(file);
    const std::string unreadable = quoted(file) + " isn't a media file Kestrova can read.";
    context.checkCancelled();

    Input input;
    input.m_path = file;
    input.m_token = std::make_unique<std::stop_token>(context.stopToken);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        throw std::bad_alloc();
    }
    raw->interrupt_callback.callback = [](void* token) {
        return int(static_cast<std::stop_token*>(token)->stop_requested());
    };
    raw->interrupt_callback.opaque = input.m_token.get();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", inputFormatWhitelist().c_str(), 0);
    // The explicit protocol keeps a colon in a file name from naming another protocol.
    const std::string url = "file:" + file.string();
    // avformat_open_input frees the context itself when it fails.
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        context.checkCancelled();
        Log::warning("open " + file.string() + ": " + ffmpegErrorText(rc));
        throw KestrovaError(unreadable);
    }
    input.m_format.reset(raw);
    if (!readStreamInfo) {
        return input;
    }
    // Working out the stream facts may decode a few frames: never one beyond the picture
    // limit, whatever the file turns out to be used for.
    std::vector<AVDictionary*> streamOptions(raw->nb_streams, nullptr);
    for (AVDictionary*& streamOption : streamOptions) {
        av_dict_set_int(&streamOption, "max_pixels", kMaxVideoPixels, 0);
    }
    rc = avformat_find_stream_info(raw, streamOptions.data());
    for (AVDictionary*& streamOption : streamOptions) {
        av_dict_free(&streamOption);
    }
    if (rc < 0) {
        context.checkCancelled();
        Log::warning("stream info " + file.string() + ": " + ffmpegErrorText(rc));
        throw KestrovaError(unreadable);
    }
    return input;
}

FormatOutputPtr openOutput(const fs::path& file, const char* format) {
    quietLogs();
    AVFormatContext* raw = nullptr;
    const std::string name = file.string();
    int rc = avformat_alloc_output_context2(&raw, nullptr, format, name.c_str());
    if (rc < 0 || !raw) {
        Log::warning(std::string("output ") + format + ": " + ffmpegErrorText(rc));
        throw KestrovaError("Kestrova can't write this kind of file.");
    }
    FormatOutputPtr output(raw);
    if (!(raw->oformat->flags & AVFMT_NOFILE)) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const std::string url = "file:" + name;
        rc = avio_open2(&raw->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        check(rc, ("create " + name).c_str(), "Kestrova couldn't create the file in that folder.");
    }
    return output;
}

void writeHeader(AVFormatContext* output, AVDictionary** options) {
    check(avformat_write_header(output, options), "write header", "Couldn't start writing.");
}

int check(int code, const char* what, const std::string& message) {
    if (code < 0) {
        Log::warning(std::string(what) + ": " + ffmpegErrorText(code));
        // A full disk is said the same way on every write path.
        if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT)) {
            throw KestrovaError(Output::writeFailureText(
                std::error_code(AVUNERROR(code), std::generic_category()), message));
        }
        throw KestrovaError(message);
    }
    return code;
}

int firstStream(AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != type) {
            continue;
        }
        // Cover art is stored as a one-picture video stream; it is not the video.
        if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            continue;
        }
        return int(i);
    }
    return -1;
}

CodecContextPtr openDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    const bool isAudio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const std::string message = isAudio ? "Kestrova can't decode the sound in this file."
                                        : "Kestrova can't decode this video.";
    if (!codec) {
        Log::warning(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
        throw KestrovaError(message);
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_to_context(context.get(), stream->codecpar), "decoder parameters",
          message);
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    if (!isAudio) {
        context->max_pixels = kMaxVideoPixels;
    }
    check(avcodec_open2(context.get(), codec, nullptr), "open decoder", message);
    return context;
}

double seconds(int64_t ts, AVRational base) {
    if (ts == AV_NOPTS_VALUE) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return double(ts) * av_q2d(base);
}

bool feedDecoder(const Input& input, AVCodecContext* decoder, AVPacket* packet, int streamIndex,
                 const RunContext& context, const char* what, const std::string& corrupt) {
    context.checkCancelled();
    int rc = av_read_frame(input.get(), packet);
    if (rc == AVERROR_EOF) {
        avcodec_send_packet(decoder, nullptr);
        return false;
    }
    if (rc < 0) {
        // An interrupted read is a cancellation, not a damaged file.
        context.checkCancelled();
        check(rc, (std::string("read ") + what).c_str(), corrupt);
    }
    if (packet->stream_index == streamIndex) {
        rc = avcodec_send_packet(decoder, packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            Log::warning(std::string(what) + " packet: " + ffmpegErrorText(rc));
        }
    }
    av_packet_unref(packet);
    return true;
}

void drainEncoder(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream,
                  AVPacket* packet, const std::string& failed) {
    while (true) {
        const int rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return;
        }
        check(rc, "encode", failed);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes the packet's data, leaving it blank for the next one.
        check(av_interleaved_write_frame(output, packet), "write", failed);
    }
}

} // namespace kestrova::media
