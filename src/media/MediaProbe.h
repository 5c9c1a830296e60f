#pragma once
// Facts of a media file as the media layer reads them: container, duration, the first
// video stream (stored and display size from the display matrix, frame rate, data rate,
// codec and tag) and the first audio stream. No FFmpeg type appears here.

#include "core/RunContext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::media {

struct VideoStreamFacts {
    int width = 0; // as stored, before rotation
    int height = 0;
    // Clockwise quarter turns the player applies, in degrees: 0, 90, 180 or 270 (from
    // the display matrix side data).
    int rotation = 0;
    double displayWidth = 0; // width and height with the rotation applied
    double displayHeight = 0;
    double fps = 0; // average frame rate; 0 when the stream names none
    int fpsNum = 0; // the same as a fraction (0/0 when unknown)
    int fpsDen = 0;
    // The base rate, in which every timestamp of the stream is a whole step: its inverse is
    // the shortest gap between two frames (0/0 when unknown).
    int baseRateNum = 0;
    int baseRateDen = 0;
    int64_t bitrate = 0;    // bits per second the stream declares; 0 when unknown
    std::string codec{};    // FFmpeg codec name: "h264", "hevc", "vp9" …
    uint32_t codecTag = 0;  // four-character tag as stored ('avc1', 'hvc1', 'hev1'), 0 if none
    int64_t frameCount = 0; // as declared by the container; 0 when unknown
    double duration = 0;    // seconds of this stream; 0 when unknown
};

struct AudioStreamFacts {
    std::string codec{}; // "aac", "mp3", "opus" …
    int sampleRate = 0;
    int channels = 0;
    int64_t bitrate = 0; // bits per second the stream declares; 0 when unknown
    double duration = 0; // seconds of this stream; 0 when unknown
    // Seconds from the file's time 0 (where its first picture or sound begins) to this
    // stream's first sample: sound recorded after the picture starts late.
    double start = 0;
};

struct MediaFacts {
    std::string container{}; // demuxer name, e.g. "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
    double duration = 0;     // seconds; 0 when unknown
    int64_t bitrate = 0;     // whole-file bits per second as the container states it
    std::optional<VideoStreamFacts> video{};
    std::optional<AudioStreamFacts> audio{};
    int audioStreams = 0;
};

class Input;

// Reads the facts of `file`. Throws KestrovaError ("… isn't a media file Kestrova can
// read.") for missing, non-regular, empty, corrupt or unsupported files; Cancelled when
// the context is cancelled while reading.
MediaFacts probe(const std::filesystem::path& file, const RunContext& context = {});
// The facts of an input the layer has already opened, without opening it again.
MediaFacts probe(const Input& input);
// Whether `file` opens and holds sound and no picture: such a file is sound whatever its
// extension (an .mp4 of a voice memo). False for a file that does not open.
bool isSoundOnly(const std::filesystem::path& file, const RunContext& context = {});

// The largest video picture the engines take: beyond it a single frame holds hundreds of
// megabytes and a re-encode gigabytes. Reading facts never decodes a larger picture.
inline constexpr int kMaxVideoSide = 8192;
inline constexpr int64_t kMaxVideoPixels = 36'000'000;
// Throws KestrovaError ("“name” is too large to open. …") when the video of `facts`, read
// from `file`, is beyond those bounds. Files without video pass.
void checkPictureSize(const MediaFacts& facts, const std::filesystem::path& file);

// Throws KestrovaError "Kestrova can't find “name”." for a missing file and "“name” isn't a
// media file Kestrova can read." for anything but a regular file (a FIFO or a device would
// keep a reader waiting forever). Every input of the layer and of the ffmpeg program passes.
void checkInputFile(const std::filesystem::path& file);

// The demuxers inputs are opened with, as FFmpeg's comma list: those of the containers the
// catalog takes in (MP4, QuickTime, Matroska, AVI, MPEG, Ogg, the sound formats, GIF …),
// none of which opens another file or address (as playlists, concat lists, image
// sequences and VobSub indexes do). The ffmpeg program gets the same list.
const std::string& inputFormatWhitelist();

// The four-character code as a number: fourcc("avc1").
constexpr uint32_t fourcc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

} // namespace kestrova::media
