#include "PacketCopy.h"

#include "FfmpegHandles.h"
#include "MediaProbe.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::media {

namespace {

const char* kReadFailed = "The file could not be read to the end.";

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
    check(avcodec_parameters_copy(out->codecpar, par), "copy parameters", kVideoWriteFailed);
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

// Writes the header. MP4 and MOV results get their index in front of the data, so they
// play while they load: in space reserved here when `reservedIndex` bytes are known to hold
// it, else by a second pass over the file at the end.
void writeMovHeader(AVFormatContext* output, int64_t reservedIndex = 0) {
    AVDictionary* options = nullptr;
    if (isMovFamily(output)) {
        if (reservedIndex > 0) {
            av_dict_set_int(&options, "moov_size", reservedIndex, 0);
        } else {
            av_dict_set(&options, "movflags", "+faststart", 0);
        }
    }
    writeHeader(output, &options);
    av_dict_free(&options);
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
    check(av_write_trailer(output), "trailer", kVideoWriteFailed);
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        check(avio_closep(&output->pb), "close output", kVideoWriteFailed);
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

// Big-endian fields of MP4 boxes.
uint64_t readBig(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}
void writeBig(uint8_t* p, int bytes, uint64_t value) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = uint8_t(value & 0xff);
        value >>= 8;
    }
}

struct Box {
    std::string type;
    size_t body = 0; // offset of the contents, after the header
    size_t end = 0;
};

// The boxes directly inside [from, to) of `data`; stops at the first malformed one.
std::vector<Box> childBoxes(const std::vector<uint8_t>& data, size_t from, size_t to) {
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        uint64_t size = readBig(&data[from], 4);
        size_t header = 8;
        if (size == 1 && from + 16 <= to) {
            size = readBig(&data[from + 8], 8);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        if (size < header || size > to - from) {
            break;
        }
        boxes.push_back({std::string(reinterpret_cast<const char*>(&data[from + 4]), 4),
                         from + header, from + size_t(size)});
        from += size_t(size);
    }
    return boxes;
}

const Box* findBox(const std::vector<Box>& boxes, const char* type) {
    for (const Box& box : boxes) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

// The whole moov box of an MP4/MOV file and where it lies; empty when there is none.
std::vector<uint8_t> readMovieBox(std::fstream& file, std::streamoff& at) {
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    std::streamoff position = 0;
    while (position + 8 <= length) {
        uint8_t header[16];
        file.seekg(position);
        file.read(reinterpret_cast<char*>(header), 8);
        uint64_t size = readBig(header, 4);
        if (size == 1) {
            file.read(reinterpret_cast<char*>(header + 8), 8);
            size = readBig(header + 8, 8);
        } else if (size == 0) {
            size = uint64_t(length - position);
        }
        if (!file || size < 8 || size > uint64_t(length - position)) {
            break;
        }
        if (std::string(reinterpret_cast<const char*>(header + 4), 4) == "moov") {
            std::vector<uint8_t> movie(static_cast<size_t>(size));
            file.seekg(position);
            file.read(reinterpret_cast<char*>(movie.data()), std::streamsize(size));
            at = position;
            return file ? movie : std::vector<uint8_t>();
        }
        position += std::streamoff(size);
    }
    return {};
}

// Ends every track whose presentation runs past `seconds` at `seconds`, by shortening the
// last entry of its edit list. The pictures a range copy keeps after its end only so that
// the ones before it decode are so hidden from players; the sample data is left alone.
void endEditListsAt(const fs::path& path, double seconds) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::streamoff at = 0;
    std::vector<uint8_t> movie = readMovieBox(file, at);
    if (movie.empty()) {
        Log::warning("edit lists: no movie box in " + path.string());
        return;
    }
    const std::vector<Box> inMovie =
        childBoxes(movie, readBig(movie.data(), 4) == 1 ? 16 : 8, movie.size());
    const Box* header = findBox(inMovie, "mvhd");
    if (!header || header->end - header->body < 32) {
        return;
    }
    const bool longHeader = movie[header->body] == 1;
    const size_t scaleAt = header->body + (longHeader ? 20 : 12);
    const uint64_t timescale = readBig(&movie[scaleAt], 4);
    if (timescale == 0) {
        return;
    }
    const auto target = uint64_t(std::llround(std::max(0.0, seconds) * double(timescale)));
    uint64_t longest = 0;
    bool changed = false;
    for (const Box& track : inMovie) {
        if (track.type != "trak") {
            continue;
        }
        const std::vector<Box> inTrack = childBoxes(movie, track.body, track.end);
        const Box* trackHeader = findBox(inTrack, "tkhd");
        if (!trackHeader || trackHeader->end - trackHeader->body < 24) {
            continue;
        }
        const bool longTrack = movie[trackHeader->body] == 1;
        const size_t durationAt = trackHeader->body + (longTrack ? 28 : 20);
        const int durationBytes = longTrack ? 8 : 4;
        if (durationAt + size_t(durationBytes) > trackHeader->end) {
            continue;
        }
        uint64_t duration = readBig(&movie[durationAt], durationBytes);
        const Box* edits = findBox(inTrack, "edts");
        // findBox points into the list it searched: keep that list alive.
        const std::vector<Box> inEdits =
            edits ? childBoxes(movie, edits->body, edits->end) : std::vector<Box>{};
        const Box* list = findBox(inEdits, "elst");
        if (list && list->end - list->body >= 8) {
            const bool longList = movie[list->body] == 1;
            const size_t entrySize = longList ? 20 : 12;
            const int fieldBytes = longList ? 8 : 4;
            const uint64_t count = readBig(&movie[list->body + 4], 4);
            if (count > 0 && list->body + 8 + count * entrySize <= list->end) {
                uint64_t total = 0;
                for (uint64_t i = 0; i < count; ++i) {
                    total += readBig(&movie[list->body + 8 + i * entrySize], fieldBytes);
                }
                uint8_t* last = &movie[list->body + 8 + (count - 1) * entrySize];
                const uint64_t lastDuration = readBig(last, fieldBytes);
                if (total > target && total - target < lastDuration) {
                    writeBig(last, fieldBytes, lastDuration - (total - target));
                    duration = target;
                    writeBig(&movie[durationAt], durationBytes, duration);
                    changed = true;
                }
            }
        }
        longest = std::max(longest, duration);
    }
    if (!changed) {
        return;
    }
    writeBig(&movie[scaleAt + 4], longHeader ? 8 : 4, longest);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    file.flush();
    if (!file) {
        const std::error_code error(errno, std::generic_category());
        Log::warning("edit lists: rewrite failed for " + path.string());
        throw KestrovaError(Output::writeFailureText(error, kVideoWriteFailed));
    }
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
    // MP4 and MOV headers hold every fact a copy needs; other containers need the pass over
    // their first packets, which decodes a few frames.
    Input input = Input::open(request.input, context, false);
    if (isMovReader(input.get())) {
        // Their sample tables also time and flag every packet: no parser need look inside.
        input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    } else {
        input = Input::open(request.input, context);
    }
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
    const int64_t origin = fileOrigin(in);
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

    const int64_t from = origin + int64_t(start * AV_TIME_BASE);
    const int64_t to = request.end ? origin + int64_t(*request.end * AV_TIME_BASE) : INT64_MAX;
    writeMovHeader(output.get(), indexRoom(in, chosen, from, to));

    PacketPtr packet = makePacket();
    std::vector<bool> seenKey(in->nb_streams, false);
    std::vector<bool> ended(in->nb_streams, false);
    // Subtitles are sparse: the copy ends once every picture and sound stream has.
    const auto timed = size_t(std::count_if(chosen.begin(), chosen.end(), [&](int s) {
        return in->streams[s]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE;
    }));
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
                if (inStream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE &&
                    ++endedCount == timed) {
                    break;
                }
                continue;
            }
            // Pictures shown after the end stay while they come before it in decoding
            // order: frames before the end may refer to them. The edit list hides them.
            if (at >= endAt && !isVideo) {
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
        check(av_interleaved_write_frame(output.get(), packet.get()), "write packet",
              kVideoWriteFailed);
    }
    finishOutput(output.get());
    if (request.end && isMovFamily(output.get())) {
        endEditListsAt(request.output, *request.end - start);
    }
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
        check(av_interleaved_write_frame(output.get(), packet), "write packet", kVideoWriteFailed);
        fill(side);
    }
    finishOutput(output.get());
}

} // namespace kestrova::media
