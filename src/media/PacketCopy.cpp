#include "PacketCopy.h"

#include "FfmpegHandles.h"
#include "MediaProbe.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::media {

namespace {

const char* kReadFailed = "The file could not be read to the end.";
const char* kWriteFailed = "Couldn't write the video.";

bool isMovFamily(const AVFormatContext* output) {
    const std::string name = output->oformat->name;
    return name == "mp4" || name == "mov" || name == "ipod" || name == "ismv" || name == "3gp";
}

// A new output stream carrying `in` as it is; throws `unsupported` when the container
// cannot hold the codec.
AVStream* addCopyStream(AVFormatContext* output, const AVStream* in,
                        const std::string& unsupported) {
    const AVCodecParameters* par = in->codecpar;
    if (avformat_query_codec(output->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
        Log::warning(std::string("muxer ") + output->oformat->name + " refuses " +
                     avcodec_get_name(par->codec_id));
        throw KestrovaError(unsupported);
    }
    AVStream* out = avformat_new_stream(output, nullptr);
    if (!out) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_copy(out->codecpar, par), "copy parameters", kWriteFailed);
    // Keep the stored tag only where the new container knows it for the same codec.
    const uint32_t tag = par->codec_tag;
    out->codecpar->codec_tag = 0;
    if (tag && output->oformat->codec_tag &&
        av_codec_get_id(output->oformat->codec_tag, tag) == par->codec_id) {
        out->codecpar->codec_tag = tag;
    }
    if (par->codec_id == AV_CODEC_ID_HEVC && isMovFamily(output) && tag != fourcc("hev1")) {
        out->codecpar->codec_tag = fourcc("hvc1");
    }
    out->time_base = in->time_base;
    out->disposition = in->disposition;
    out->avg_frame_rate = in->avg_frame_rate;
    out->r_frame_rate = in->r_frame_rate;
    out->sample_aspect_ratio = in->sample_aspect_ratio;
    // Side data carries the display matrix (rotation) among others.
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& side = in->side_data[i];
        uint8_t* copy = av_stream_new_side_data(out, side.type, side.size);
        if (!copy) {
            throw std::bad_alloc();
        }
        std::copy(side.data, side.data + side.size, copy);
    }
    av_dict_copy(&out->metadata, in->metadata, 0);
    return out;
}

void writeMovHeader(AVFormatContext* output) {
    AVDictionary* options = nullptr;
    if (isMovFamily(output)) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    writeHeader(output, &options);
    av_dict_free(&options);
}

std::string resolvedContainer(const std::string& container, const fs::path& output) {
    if (!container.empty()) {
        return container;
    }
    const std::string guessed = containerForExtension(output);
    if (guessed.empty()) {
        throw KestrovaError("Kestrova can't write this kind of file.");
    }
    return guessed;
}

void finishOutput(AVFormatContext* output) {
    check(av_write_trailer(output), "trailer", kWriteFailed);
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        check(avio_closep(&output->pb), "close output", kWriteFailed);
    }
}

std::vector<int> chooseStreams(AVFormatContext* in, StreamPick streams) {
    const int video = firstStream(in, AVMEDIA_TYPE_VIDEO);
    const int audio = firstStream(in, AVMEDIA_TYPE_AUDIO);
    std::vector<int> chosen;
    switch (streams) {
    case StreamPick::VideoAndAudio:
        for (const int s : {video, audio}) {
            if (s >= 0) {
                chosen.push_back(s);
            }
        }
        break;
    case StreamPick::VideoOnly:
        if (video >= 0) {
            chosen.push_back(video);
        }
        break;
    case StreamPick::AudioOnly:
        if (audio >= 0) {
            chosen.push_back(audio);
        }
        break;
    case StreamPick::All:
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            const AVMediaType type = in->streams[i]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO ||
                type == AVMEDIA_TYPE_SUBTITLE) {
                chosen.push_back(int(i));
            }
        }
        break;
    }
    return chosen;
}

} // namespace

bool canCopyStreams(const fs::path& input, const std::string& container, StreamPick streams,
                    const RunContext& context) {
    try {
        // Codec ids are in the header; no packet needs decoding for this answer.
        const Input opened = Input::open(input, context, false);
        const AVOutputFormat* format = av_guess_format(container.c_str(), nullptr, nullptr);
        if (!format) {
            return false;
        }
        const std::vector<int> chosen = chooseStreams(opened.get(), streams);
        for (const int s : chosen) {
            if (avformat_query_codec(format, opened->streams[s]->codecpar->codec_id,
                                     FF_COMPLIANCE_NORMAL) == 0) {
                return false;
            }
        }
        return !chosen.empty();
    } catch (const KestrovaError&) {
        return false;
    }
}

std::string containerForExtension(const fs::path& file) {
    static const std::map<std::string, std::string> table{
        {"mp4", "mp4"},       {"m4v", "mp4"},      {"mov", "mov"},     {"qt", "mov"},
        {"m4a", "ipod"},      {"m4r", "ipod"},     {"m4b", "ipod"},    {"mkv", "matroska"},
        {"mk3d", "matroska"}, {"mka", "matroska"}, {"webm", "webm"},   {"avi", "avi"},
        {"ts", "mpegts"},     {"mts", "mpegts"},   {"m2ts", "mpegts"}, {"mpg", "vob"},
        {"mpeg", "vob"},      {"vob", "vob"},      {"flv", "flv"},     {"3gp", "3gp"},
        {"3g2", "3g2"},       {"ogv", "ogg"},      {"ogg", "ogg"},     {"oga", "ogg"},
        {"opus", "opus"},     {"mp3", "mp3"},      {"aac", "adts"},    {"wav", "wav"},
        {"flac", "flac"},     {"aif", "aiff"},     {"aiff", "aiff"},   {"wmv", "asf"},
        {"asf", "asf"},       {"wma", "asf"},      {"ac3", "ac3"},     {"f4v", "f4v"}};
    const auto found = table.find(lowerExtension(file));
    return found == table.end() ? std::string() : found->second;
}

void copyPackets(const PacketCopyRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    Input input = Input::open(request.input, context);
    AVFormatContext* in = input.get();
    const std::string container = resolvedContainer(request.container, request.output);

    // Which input streams go out, and where.
    std::vector<int> map(in->nb_streams, -1);
    const std::vector<int> chosen = chooseStreams(in, request.streams);
    if (chosen.empty()) {
        throw KestrovaError(request.streams == StreamPick::AudioOnly ? "This file has no sound."
                                                                     : "No video track.");
    }

    FormatOutputPtr output = openOutput(request.output, container.c_str());
    std::vector<AVStream*> outStreams(in->nb_streams, nullptr);
    for (const int s : chosen) {
        outStreams[size_t(s)] =
            addCopyStream(output.get(), in->streams[s], request.unsupportedMessage);
        map[size_t(s)] = outStreams[size_t(s)]->index;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (map[i] < 0) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    // Times are measured from the container's start, so a file whose first timestamp is
    // not 0 trims at the seconds the person sees.
    const int64_t origin = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
    const double start = std::max(0.0, request.start.value_or(0.0));
    const bool hasStart = request.start.has_value() && start > 0;
    if (hasStart) {
        const int64_t target = origin + int64_t(start * AV_TIME_BASE);
        // Backward: the key frame at or before the start, so the first picture decodes.
        if (av_seek_frame(in, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
            avformat_seek_file(in, -1, INT64_MIN, target, target, 0);
        }
    }
    double total = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0.0;
    if (request.end) {
        total = *request.end;
    }
    total = std::max(0.001, total - start);

    writeMovHeader(output.get());

    PacketPtr packet = makePacket();
    std::vector<bool> seenKey(in->nb_streams, false);
    std::vector<bool> ended(in->nb_streams, false);
    size_t endedCount = 0;
    while (true) {
        reporter.checkCancelled();
        const int rc = av_read_frame(in, packet.get());
        if (rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            reporter.checkCancelled();
            check(rc, "read packet", kReadFailed);
        }
        const size_t index = size_t(packet->stream_index);
        if (index >= map.size() || map[index] < 0 || ended[index]) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVStream* inStream = in->streams[index];
        const bool isVideo = inStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (isVideo && !seenKey[index]) {
            if (!(packet->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(packet.get());
                continue;
            }
            seenKey[index] = true;
        }
        const int64_t shift = av_rescale_q(origin + int64_t(start * AV_TIME_BASE), AV_TIME_BASE_Q,
                                           inStream->time_base);
        const int64_t pts = packet->pts == AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const double at = pts == AV_NOPTS_VALUE ? 0.0 : seconds(pts - shift, inStream->time_base);
        if (request.end) {
            const double endAt = *request.end - start;
            const double dtsAt = packet->dts == AV_NOPTS_VALUE
                                     ? at
                                     : seconds(packet->dts - shift, inStream->time_base);
            if (dtsAt >= endAt) {
                ended[index] = true;
                av_packet_unref(packet.get());
                if (++endedCount == chosen.size()) {
                    break;
                }
                continue;
            }
            if (at >= endAt) {
                av_packet_unref(packet.get());
                continue;
            }
        }
        // Sound that ends before the start is not needed; the picture keeps its key frame
        // and the frames up to the start, hidden by the edit list.
        if (hasStart && !isVideo) {
            const double duration = seconds(packet->duration, inStream->time_base);
            if (at + (std::isfinite(duration) ? duration : 0.0) <= 0.0) {
                av_packet_unref(packet.get());
                continue;
            }
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= shift;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts -= shift;
        }
        if (isVideo || request.streams == StreamPick::AudioOnly) {
            reporter.progress(at / total);
        }
        AVStream* outStream = outStreams[index];
        av_packet_rescale_ts(packet.get(), inStream->time_base, outStream->time_base);
        packet->stream_index = outStream->index;
        packet->pos = -1;
        check(av_interleaved_write_frame(output.get(), packet.get()), "write packet", kWriteFailed);
    }
    finishOutput(output.get());
}

void muxStreams(const MuxRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    Input videoInput = Input::open(request.video, context);
    const int videoIndex = firstStream(videoInput.get(), AVMEDIA_TYPE_VIDEO);
    if (videoIndex < 0) {
        throw KestrovaError("No video track.");
    }
    Input audioInput = Input::open(request.audio, context);
    const int audioIndex = firstStream(audioInput.get(), AVMEDIA_TYPE_AUDIO);
    if (audioIndex < 0) {
        throw KestrovaError("No sound to add.");
    }
    for (Input* input : {&videoInput, &audioInput}) {
        const int keep = input == &videoInput ? videoIndex : audioIndex;
        for (unsigned i = 0; i < input->get()->nb_streams; ++i) {
            if (int(i) != keep) {
                input->get()->streams[i]->discard = AVDISCARD_ALL;
            }
        }
    }
    const std::string container = resolvedContainer(request.container, request.output);
    FormatOutputPtr output = openOutput(request.output, container.c_str());
    const AVStream* videoIn = videoInput->streams[videoIndex];
    const AVStream* audioIn = audioInput->streams[audioIndex];
    AVStream* videoOut = addCopyStream(output.get(), videoIn, request.unsupportedMessage);
    AVStream* audioOut = addCopyStream(output.get(), audioIn, request.unsupportedMessage);

    // The picture's length decides the result's length.
    double videoDuration = 0;
    if (videoIn->duration != AV_NOPTS_VALUE && videoIn->duration > 0) {
        videoDuration = seconds(videoIn->duration, videoIn->time_base);
    } else if (videoInput->duration > 0) {
        videoDuration = double(videoInput->duration) / AV_TIME_BASE;
    }
    const double total = std::max(0.001, videoDuration);
    writeMovHeader(output.get());

    struct Side {
        AVFormatContext* in;
        int index;
        const AVStream* inStream;
        AVStream* outStream;
        PacketPtr pending;
        bool done = false;
        double origin = 0; // seconds of the stream's first timestamp
    };
    Side sides[2] = {{videoInput.get(), videoIndex, videoIn, videoOut, makePacket()},
                     {audioInput.get(), audioIndex, audioIn, audioOut, makePacket()}};
    for (Side& side : sides) {
        side.origin = side.in->start_time == AV_NOPTS_VALUE
                          ? 0.0
                          : double(side.in->start_time) / AV_TIME_BASE;
    }
    auto fill = [&](Side& side) {
        while (!side.done) {
            reporter.checkCancelled();
            const int rc = av_read_frame(side.in, side.pending.get());
            if (rc == AVERROR_EOF) {
                side.done = true;
                return;
            }
            if (rc < 0) {
                reporter.checkCancelled();
                check(rc, "read packet", kReadFailed);
            }
            if (side.pending->stream_index == side.index) {
                return;
            }
            av_packet_unref(side.pending.get());
        }
    };
    auto timeOf = [](const Side& side) {
        const AVPacket* p = side.pending.get();
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return ts == AV_NOPTS_VALUE ? 0.0 : seconds(ts, side.inStream->time_base) - side.origin;
    };
    fill(sides[0]);
    fill(sides[1]);
    while (!sides[0].done || !sides[1].done) {
        Side& side = sides[1].done || (!sides[0].done && timeOf(sides[0]) <= timeOf(sides[1]))
                         ? sides[0]
                         : sides[1];
        AVPacket* packet = side.pending.get();
        const double at = timeOf(side);
        const bool isVideo = &side == &sides[0];
        if (!isVideo && videoDuration > 0) {
            const int64_t pts = packet->pts == AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const double ptsAt = seconds(pts, side.inStream->time_base) - side.origin;
            if (ptsAt >= videoDuration) {
                // Sound past the end of the picture is cut.
                av_packet_unref(packet);
                side.done = true;
                continue;
            }
        }
        if (isVideo) {
            reporter.progress(at / total);
        }
        const int64_t shift = av_rescale_q(int64_t(side.origin * AV_TIME_BASE), AV_TIME_BASE_Q,
                                           side.inStream->time_base);
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= shift;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts -= shift;
        }
        av_packet_rescale_ts(packet, side.inStream->time_base, side.outStream->time_base);
        packet->stream_index = side.outStream->index;
        packet->pos = -1;
        check(av_interleaved_write_frame(output.get(), packet), "write packet", kWriteFailed);
        fill(side);
    }
    finishOutput(output.get());
}

} // namespace kestrova::media
