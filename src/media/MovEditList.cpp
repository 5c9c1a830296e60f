/*
 * Cuts the presentation of an MP4/MOV file short by patching durations inside its moov box. The
 * box is loaded whole, the end time is converted to the movie's timescale, and each track's last
 * edit and header duration are shortened in memory where they run over. The movie header then gets
 * the longest track duration, and the bytes go back to the same place. Fields keep their widths,
 * so the box keeps its size and the sample offsets stored in it stay valid. When no track changes,
 * nothing is written.
 */
#include "MovEditList.h"

#include "PacketStreams.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::media {
namespace {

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
        // Size 1 means a 64-bit size follows the type, and size 0 means the box runs to the end of
        // its parent. A 1 without room for the long field stays 1 and fails the check below.
        if (size == 1 && from + 16 <= to) {
            size = readBig(&data[from + 8], 8);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        // Comparing with the bytes left, rather than adding to the offset, keeps a huge size from
        // overflowing.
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
        // Catches failed reads as well as bad sizes; the minimum of 8 makes the walk move forward.
        if (!file || size < 8 || size > uint64_t(length - position)) {
            break;
        }
        if (std::string(reinterpret_cast<const char*>(header + 4), 4) == "moov") {
            std::vector<uint8_t> movie(static_cast<size_t>(size));
            file.seekg(position);
            file.read(reinterpret_cast<char*>(movie.data()), std::streamsize(size));
            at = position;
            // A short read gives an empty result, which the caller treats like a missing box.
            return file ? movie : std::vector<uint8_t>();
        }
        position += std::streamoff(size);
    }
    return {};
}

// Ends `track` at `target` (in the movie's timescale) when its edit list runs past it:
// shortens the list's last entry and the track's duration in `movie`. Returns the track's
// duration, and sets `changed` when it wrote.
uint64_t endTrackAt(std::vector<uint8_t>& movie, const Box& track, uint64_t target, bool& changed) {
    const std::vector<Box> inTrack = childBoxes(movie, track.body, track.end);
    const Box* trackHeader = findBox(inTrack, "tkhd");
    if (!trackHeader || trackHeader->end - trackHeader->body < 24) {
        // A result of 0 leaves the caller's longest duration as it was.
        return 0;
    }
    const bool longTrack = movie[trackHeader->body] == 1;
    // Version 1 has 64-bit creation and modification times, which push the duration from byte 20
    // to byte 28. The 24 bytes checked above cover the short form alone, hence the second check.
    const size_t durationAt = trackHeader->body + (longTrack ? 28 : 20);
    const int durationBytes = longTrack ? 8 : 4;
    if (durationAt + size_t(durationBytes) > trackHeader->end) {
        return 0;
    }
    uint64_t duration = readBig(&movie[durationAt], durationBytes);
    const Box* edits = findBox(inTrack, "edts");
    // findBox points into the list it searched: keep that list alive.
    const std::vector<Box> inEdits =
        edits ? childBoxes(movie, edits->body, edits->end) : std::vector<Box>{};
    const Box* list = findBox(inEdits, "elst");
    if (!list || list->end - list->body < 8) {
        return duration;
    }
    const bool longList = movie[list->body] == 1;
    // An entry is a duration, a media time and a 4-byte rate: 4 + 4 + 4 bytes, or 8 + 8 + 4 in
    // version 1.
    const size_t entrySize = longList ? 20 : 12;
    const int fieldBytes = longList ? 8 : 4;
    const uint64_t count = readBig(&movie[list->body + 4], 4);
    // The count is read from the file, so it must fit the box before an entry is touched.
    if (count == 0 || list->body + 8 + count * entrySize > list->end) {
        return duration;
    }
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        total += readBig(&movie[list->body + 8 + i * entrySize], fieldBytes);
    }
    uint8_t* last = &movie[list->body + 8 + (count - 1) * entrySize];
    const uint64_t lastDuration = readBig(last, fieldBytes);
    // With edits of 500 and 4000 and a target of 4200, the total of 4500 is 300 over, so the last
    // edit becomes 3700. The last edit must keep at least one tick; otherwise the track is left
    // alone.
    if (total > target && total - target < lastDuration) {
        writeBig(last, fieldBytes, lastDuration - (total - target));
        duration = target;
        writeBig(&movie[durationAt], durationBytes, duration);
        changed = true;
    }
    return duration;
}

} // namespace

void endEditListsAt(const fs::path& path, double seconds) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::streamoff at = 0;
    std::vector<uint8_t> movie = readMovieBox(file, at);
    if (movie.empty()) {
        Log::warning("edit lists: no movie box in " + path.string());
        return;
    }
    // The children start after the moov header, which is 16 bytes long when it carries a 64-bit
    // size.
    const std::vector<Box> inMovie =
        childBoxes(movie, readBig(movie.data(), 4) == 1 ? 16 : 8, movie.size());
    const Box* header = findBox(inMovie, "mvhd");
    // 32 bytes reach the end of the duration in the longer version 1 layout: timescale at 20,
    // duration at 24 to 32.
    if (!header || header->end - header->body < 32) {
        return;
    }
    const bool longHeader = movie[header->body] == 1;
    const size_t scaleAt = header->body + (longHeader ? 20 : 12);
    const uint64_t timescale = readBig(&movie[scaleAt], 4);
    if (timescale == 0) {
        return;
    }
    // Edit durations count in the movie's timescale, not the track's: 2.5 s at 1000 is 2500.
    const auto target = uint64_t(std::llround(std::max(0.0, seconds) * double(timescale)));
    uint64_t longest = 0;
    bool changed = false;
    for (const Box& track : inMovie) {
        if (track.type == "trak") {
            // Unchanged tracks count too, since one of them may now be the longest.
            longest = std::max(longest, endTrackAt(movie, track, target, changed));
        }
    }
    if (!changed) {
        return;
    }
    // The movie duration directly follows the 4-byte timescale.
    writeBig(&movie[scaleAt + 4], longHeader ? 8 : 4, longest);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    // Flushing first brings errors of buffered writes to light in the check below.
    file.flush();
    if (!file) {
        // errno is taken before logging, which could overwrite it.
        const std::error_code error(errno, std::generic_category());
        Log::warning("edit lists: rewrite failed for " + path.string());
        throw KestrovaError(Output::writeFailureText(error, kVideoWriteFailed));
    }
}

} // namespace kestrova::media
