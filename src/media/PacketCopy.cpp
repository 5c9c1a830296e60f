#include "PacketCopy.h"

#include "FfmpegHandles.h"
#include "MediaProbe.h"
#include "MovEditList.h"
#include "PacketStreams.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::media {

using namespace packets;

namespace {

bool isMovReader(const AVFormatContext* in) {
    return std::string_view(in->iformat->name).starts_with("mov,");
}

// The file's first timestamp (AV_TIME_BASE): the stream-info pass sets it; without that
// pass it is the earliest start of its streams.
int64_t fileOrigin(const AVFormatContext* in) {
    if (in->start_time != AV_NOPTS_VALUE) {
        return in->start_time;
    }
    int64_t origin = INT64_MAX;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* stream = in->streams[i];
        if (stream->start_time != AV_NOPTS_VALUE) {
            origin = std::min(origin,
                              av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
        }
    }
    return origin == INT64_MAX ? 0 : origin;
}

// Bytes of index an MP4/MOV muxer writes at most per sample (sizes, times, time offsets,
// chunk offsets and sample-to-chunk entries, sync and dependency flags: 45 at worst), and
// per track and file besides the codec's own header and the tags.
constexpr int64_t kIndexPerSample = 64;
constexpr int64_t kIndexPerTrack = 4096;
constexpr int64_t kIndexPerFile = 8192;
// Past this the reserved space is not worth it; the second pass is used.
constexpr int64_t kMostReservedIndex = 64 << 20;

// The room the index of a copy of `chosen` between `from` and `to` (AV_TIME_BASE, the
// file's own timestamps) needs at most, from the input's own sample tables; 0 when they are
// not all known (only the MP4/MOV reader lists every sample before reading).
int64_t indexRoom(AVFormatContext* in, const std::vector<int>& chosen, int64_t from, int64_t to) {
    if (!isMovReader(in)) {
        return 0;
    }
    // The copy begins at the key frame at or before `from`; a second either side covers
    // the sound and subtitles around the cuts and the pictures kept after the end.
    for (const int s : chosen) {
        AVStream* stream = in->streams[s];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        const int key = av_index_search_timestamp(
            stream, av_rescale_q(from, AV_TIME_BASE_Q, stream->time_base), AVSEEK_FLAG_BACKWARD);
        if (key >= 0) {
            from = std::min(from, av_rescale_q(avformat_index_get_entry(stream, key)->timestamp,
                                               stream->time_base, AV_TIME_BASE_Q));
        }
    }
    from -= AV_TIME_BASE;
    to = to == INT64_MAX ? to : to + AV_TIME_BASE;
    int64_t room = kIndexPerFile;
    for (const int s : chosen) {
        AVStream* stream = in->streams[s];
        const int entries = avformat_index_get_entries_count(stream);
        if (entries <= 0) {
            return 0;
        }
        const int64_t low = av_rescale_q(from, AV_TIME_BASE_Q, stream->time_base);
        const int64_t high =
            to == INT64_MAX ? INT64_MAX : av_rescale_q(to, AV_TIME_BASE_Q, stream->time_base);
        // An index that stops short of the range, or of the stream's known end, is not the
        // whole table (a fragmented file read in part): it cannot size the room.
        int64_t needed = high;
        if (stream->duration > 0 && stream->start_time != AV_NOPTS_VALUE) {
            needed = std::min(needed, stream->start_time + stream->duration);
        }
        const int64_t second = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, stream->time_base);
        if (needed == INT64_MAX ||
            avformat_index_get_entry(stream, entries - 1)->timestamp < needed - 2 * second) {
            return 0;
        }
        int64_t samples = 0;
        for (int i = 0; i < entries; ++i) {
            const int64_t ts = avformat_index_get_entry(stream, i)->timestamp;
            samples += ts >= low && ts < high;
        }
        room += kIndexPerTrack + stream->codecpar->extradata_size + samples * kIndexPerSample;
        for (int i = 0; i < stream->nb_side_data; ++i) {
            room += int64_t(stream->side_data[i].size);
        }
        for (const AVDictionaryEntry* tag = nullptr;
             (tag = av_dict_get(stream->metadata, "", tag, AV_DICT_IGNORE_SUFFIX));) {
            room += int64_t(std::strlen(tag->key) + std::strlen(tag->value)) + 32;
        }
    }
    return room <= kMostReservedIndex ? room : 0;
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
            const AVStream* stream = in->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            // Cover art is a single picture outside the timeline; a range has nothing to cut.
            const bool isCoverArt = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
            if ((type == AVMEDIA_TYPE_VIDEO && !isCoverArt) || type == AVMEDIA_TYPE_AUDIO ||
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

namespace {

// MP4 and MOV headers hold every fact a copy needs; other containers need the pass over
// their first packets, which decodes a few frames.
Input openForCopy(const fs::path& file, const RunContext& context) {
    Input input = Input::open(file, context, false);
    if (isMovReader(input.get())) {
        // Their sample tables also time and flag every packet: no parser need look inside.
        input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    } else {
        input = Input::open(file, context);
    }
    return input;
}

// An output stream for each chosen input stream, by input index; the others are not read.
std::vector<AVStream*> addChosenStreams(AVFormatContext* in, AVFormatContext* output,
                                        const std::vector<int>& chosen,
                                        const std::string& unsupported) {
    std::vector<AVStream*> outStreams(in->nb_streams, nullptr);
    for (const int s : chosen) {
        outStreams[size_t(s)] = addCopyStream(output, in->streams[s], unsupported);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (!outStreams[i]) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    return outStreams;
}

// The part of the file a copy keeps. Times are measured from the container's start, so a
// file whose first timestamp is not 0 trims at the seconds the person sees.
struct CopyRange {
    int64_t origin = 0; // the file's first timestamp (AV_TIME_BASE)
    double start = 0;
    bool hasStart = false;
    std::optional<double> end;
    double total = 0; // seconds copied, for progress

    int64_t startStamp() const { return origin + int64_t(start * AV_TIME_BASE); }
};

CopyRange copyRange(const AVFormatContext* in, const PacketCopyRequest& request) {
    CopyRange range;
    range.origin = fileOrigin(in);
    range.start = std::max(0.0, request.start.value_or(0.0));
    range.hasStart = request.start.has_value() && range.start > 0;
    range.end = request.end;
    double total = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0.0;
    if (request.end) {
        total = *request.end;
    }
    range.total = std::max(0.001, total - range.start);
    return range;
}

// Backward: the key frame at or before the start, so the first picture decodes.
void seekToStart(AVFormatContext* in, const CopyRange& range) {
    if (!range.hasStart) {
        return;
    }
    const int64_t target = range.startStamp();
    if (av_seek_frame(in, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
        avformat_seek_file(in, -1, INT64_MIN, target, target, 0);
    }
}

enum class Fate { Keep, Drop, EndOfStream };

// What the copy does with `packet`, which is `at` seconds into the range; `shift` moves
// its timestamps to the range's start.
Fate fateOf(const AVPacket& packet, const AVStream* stream, bool isVideo, const CopyRange& range,
            int64_t shift, double at) {
    if (range.end) {
        const double endAt = *range.end - range.start;
        const double dtsAt =
            packet.dts == AV_NOPTS_VALUE ? at : seconds(packet.dts - shift, stream->time_base);
        if (dtsAt >= endAt) {
            return Fate::EndOfStream;
        }
        // Pictures shown after the end stay while they come before it in decoding
        // order: frames before the end may refer to them. The edit list hides them.
        if (at >= endAt && !isVideo) {
            return Fate::Drop;
        }
    }
    // Sound that ends before the start is not needed; the picture keeps its key frame
    // and the frames up to the start, hidden by the edit list.
    if (range.hasStart && !isVideo) {
        const double duration = seconds(packet.duration, stream->time_base);
        if (at + (std::isfinite(duration) ? duration : 0.0) <= 0.0) {
            return Fate::Drop;
        }
    }
    return Fate::Keep;
}

// Copies the packets of the range, each video stream from its first key frame on.
// Progress follows the pictures, or the sound when `soundProgress`.
void copyRangePackets(AVFormatContext* in, AVFormatContext* output,
                      const std::vector<AVStream*>& outStreams, const CopyRange& range,
                      bool soundProgress, Reporter& reporter) {
    PacketPtr packet = makePacket();
    std::vector<bool> seenKey(in->nb_streams, false);
    std::vector<bool> ended(in->nb_streams, false);
    // Subtitles are sparse: the copy ends once every picture and sound stream has.
    size_t timed = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        timed += outStreams[i] && in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE;
    }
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
        if (index >= outStreams.size() || !outStreams[index] || ended[index]) {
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
        const int64_t shift = av_rescale_q(range.startStamp(), AV_TIME_BASE_Q, inStream->time_base);
        const int64_t pts = packet->pts == AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const double at = pts == AV_NOPTS_VALUE ? 0.0 : seconds(pts - shift, inStream->time_base);
        const Fate fate = fateOf(*packet, inStream, isVideo, range, shift, at);
        if (fate != Fate::Keep) {
            av_packet_unref(packet.get());
            if (fate == Fate::EndOfStream) {
                ended[index] = true;
                if (inStream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE &&
                    ++endedCount == timed) {
                    break;
                }
            }
            continue;
        }
        if (isVideo || soundProgress) {
            reporter.progress(at / range.total);
        }
        writeShifted(output, packet.get(), shift, inStream, outStreams[index]);
    }
}

} // namespace

void copyPackets(const PacketCopyRequest& request, Reporter& reporter) {
    Input input = openForCopy(request.input, reporter.context());
    AVFormatContext* in = input.get();
    const std::string container = resolvedContainer(request.container, request.output);
    const std::vector<int> chosen = chooseStreams(in, request.streams);
    if (chosen.empty()) {
        throw KestrovaError(request.streams == StreamPick::AudioOnly ? "This file has no sound."
                                                                     : "No video track.");
    }
    FormatOutputPtr output = openOutput(request.output, container.c_str());
    const std::vector<AVStream*> outStreams =
        addChosenStreams(in, output.get(), chosen, request.unsupportedMessage);

    const CopyRange range = copyRange(in, request);
    seekToStart(in, range);
    const int64_t to =
        request.end ? range.origin + int64_t(*request.end * AV_TIME_BASE) : INT64_MAX;
    writeMovHeader(output.get(), indexRoom(in, chosen, range.startStamp(), to));
    copyRangePackets(in, output.get(), outStreams, range, request.streams == StreamPick::AudioOnly,
                     reporter);
    finishOutput(output.get());
    if (request.end && isMovFamily(output.get())) {
        endEditListsAt(request.output, *request.end - range.start);
    }
}

} // namespace kestrova::media
