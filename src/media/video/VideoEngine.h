#pragma once
// The video engine: facts of a video, copies without re-encoding (fast trim, muting, new
// sound under a picture), re-encoding, compression (also to an exact byte size), GIFs and
// thumbnails. Every result is written under a temporary name and renamed into place;
// failure or cancellation leaves nothing behind and never touches the input. Long
// operations take the Reporter last, report 0…1 and stop at the next packet or frame
// when the run is cancelled (throwing Cancelled). Runs on the caller's thread.

#include "core/Output.h"
#include "core/RunContext.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
class Reporter;
}

namespace kestrova::VideoEngine {

// A range of a source in seconds, on the 1/600 s grid.
struct TimeRange {
    double start = 0;
    double duration = 0;
    double end() const { return start + duration; }
    // From start and end seconds, each rounded to 1/600 s.
    static TimeRange seconds(double start, double end);
};

// `range` held to a video of `duration` seconds, as the audio converter holds its
// selections: it starts at 0 at the earliest and ends with the video at the latest, and
// must keep more than 0.05 s. An unknown duration (0) holds only the start. Throws
// KestrovaError "The end must be after the start (the video is 2.0 s long)." otherwise.
TimeRange withinVideo(const TimeRange& range, double duration);

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct VideoInfo {
    double duration = 0; // seconds
    Size displaySize;    // upright size (display rotation applied), pixels
    int rotation = 0;    // clockwise degrees (0, 90, 180, 270) that turn stored frames upright
    float fps = 30;      // nominal rate of the first video stream; 30 when unknown
    double bitrate =
        0; // bits per second: the larger of the video stream's and the file's mean rate
    uint32_t codec = 0; // four-character code: 'avc1', 'hvc1', 'hev1' …; 0 when unknown
    bool hasAudio = false;

    // True for 'avc1' and 'hvc1' only: copyable into MP4 as they are.
    bool isH264orHEVC() const;
};

// Facts of the first video stream of `file`, read under `context` (its stop token aborts
// the read). Throws KestrovaError "“name” has no video that Kestrova can read." for files
// without a readable video, and "“name” is too large to open. …" for pictures beyond
// 8,192 pixels a side or 36 megapixels; Cancelled.
VideoInfo info(const std::filesystem::path& file, const RunContext& context = {});

// Whether the media layer opens `file` with a decodable video stream. Never throws.
bool canRead(const std::filesystem::path& file);

// The container of a copy made without re-encoding.
struct CopyType {
    std::string container; // muxer name: "mov", "mp4", "matroska", "webm" …
    std::string ext;       // file extension without the dot
    bool operator==(const CopyType&) const = default;
};
// mov and m4v keep their kind; containers we write and that hold the streams as they
// are (MKV, WebM …) are kept; else MP4 for H.264/HEVC and QuickTime for other codecs.
// The extension is that of the person's original (MediaPrep::original). `context` is that
// of the run the copy belongs to.
CopyType copyFileType(const std::filesystem::path& file, const VideoInfo& info,
                      const RunContext& context = {});

// Copies every picture, sound and subtitle stream of `file` (a range of it, when given)
// without re-encoding into
// `destination`, in `type`'s container or else QuickTime. Throws "This video can't be
// saved in that format." when neither holds the streams.
void exportCopy(const std::filesystem::path& file, const std::filesystem::path& destination,
                const CopyType& type, std::optional<TimeRange> range, Reporter& reporter);

// The functions that make a result take an optional Destination after the Reporter (so that
// calls naming none stay as they are): none names the result as each says; a path is where
// the result goes instead.

// Lossless trim named "<name> trimmed.<ext>"; returns the result. The range is held to
// the video (withinVideo) before anything is written.
std::filesystem::path trimFast(const std::filesystem::path& file, const TimeRange& range,
                               Reporter& reporter, const Destination& destination = {});
// The first video stream alone, named "<name> muted.<ext>".
std::filesystem::path removeAudio(const std::filesystem::path& file, Reporter& reporter,
                                  const Destination& destination = {});

// The video of one file with the sound of another, both copied as they are, into
// `destination` (replaced). Sound longer than the picture is cut at its end. Throws
// "No video track.", "No sound to add.", "This video can't take new sound without
// re-encoding.".
void muxAudio(const std::filesystem::path& video, const std::filesystem::path& audio,
              const std::filesystem::path& destination, const CopyType& type, Reporter& reporter);

// When `result` came out far above its source's data rate (isFarAboveRate), re-encodes it
// at rateNear() and swaps it in when smaller. Never throws (cancellation included: the
// result is then left as it was).
void keepRateNear(const std::filesystem::path& source, const std::filesystem::path& result,
                  double allow, Reporter& reporter);
// Whether keepRateNear acts: the source's rate is above 0, the result's is above
// (allow + 0.2) × the source's, and the result holds more than 2,000,000 bytes.
bool isFarAboveRate(double sourceBitrate, double resultBitrate, int64_t resultBytes, double allow);
// The video rate of a re-encode kept near a source of `sourceBitrate` b/s: the source's rate
// × allow (whole b/s) less 160,000 for the sound, at least 500,000. Compositions encode at
// it too, so their export rarely needs the follow-up.
int rateNear(double sourceBitrate, double allow);

enum class FileType { MPEG4 = 1, QuickTimeMovie };

struct EncodeSettings {
    std::optional<int> longEdge{}; // pixels; none keeps the size; never enlarged
    int videoBitrate = 0;          // bits per second
    bool hevc = false;
    bool includeAudio = true;
    int audioBitrate = 128000; // AAC bits per second; mono at most 96,000
    std::optional<TimeRange> timeRange{};
    FileType fileType = FileType::MPEG4;
};

// Bits per second for a picture: min(fps, 60) × width × height × bpp (× 0.65 for HEVC).
int bitrate(double width, double height, float fps, double bpp, bool hevc);
// `size` scaled down to `longEdge` (never up), aspect kept, unrounded.
Size scaledSize(Size size, std::optional<int> longEdge);
// Encoded picture side: whole part, made even, at least 2.
int evenSide(double side);

// Re-encodes `source` into `destination` (replaced once the encode begins): H.264 High or
// HEVC 'hvc1' at the rate, key frame every 2 × fps, rotation kept, AAC sound at 48/44.1 kHz
// in mono or stereo. A time range is held to the video (withinVideo) before the
// destination is touched. Cancellation or failure leaves no file at the destination.
void transcode(const std::filesystem::path& source, const std::filesystem::path& destination,
               const EncodeSettings& settings, Reporter& reporter);

// A smaller copy named "<name> <suffix>.mp4" (".mov" for QuickTime): up to three encodes
// at falling rates, then the original's bytes or its streams re-wrapped, whichever the
// rules allow.
std::filesystem::path compress(const std::filesystem::path& source, const std::string& suffix,
                               const EncodeSettings& settings, Reporter& reporter,
                               const Destination& destination = {});
// The rate of retry `attempt` (1 or 2) for compress().
int retryVideoBitrate(int attempt, int videoBitrate, std::optional<double> sourceBitrate);

// Whether a result keeps the source's sound.
enum class SoundTrack { Keep = 1, Drop };

struct SizePlan {
    int videoBitrate = 0;  // never below 50,000
    int audioBitrate = 0;  // 0, 64,000 or 96,000
    int longEdge = 0;      // never above the source's own long edge
    bool tooSmall = false; // less than 120,000 b/s left for the picture
};
// The rates and picture size that fit `targetBytes` over `duration` seconds (below 0.1 s
// counts as 0.1 s). Throws KestrovaError for a duration that is negative or not a number.
SizePlan plan(int64_t targetBytes, const VideoInfo& info, double duration, SoundTrack sound);

// An MP4 of at most `targetBytes`, named "<name> <size>.mp4" (for example "Talk 10MB.mp4").
// A range is held to the video (withinVideo) before anything is written.
std::filesystem::path compressToSize(const std::filesystem::path& source, int64_t targetBytes,
                                     SoundTrack sound, std::optional<TimeRange> range,
                                     Reporter& reporter, const Destination& destination = {});

// GIF frame count for a range, rate and speed: whole frames, 1 … 900.
int gifFrameCount(double rangeSeconds, double fps, double speed);
// Delay of GIF frame i in hundredths of a second on a grid without drift.
int gifDelay(int index, double fps);

enum class GifLoop { Forever = 1, Once };
// Full colour, or each channel posterised to 7 levels for a much smaller file.
enum class GifColours { Full = 1, Fewer };

struct GifOptions {
    double fps = 15;  // frames per second of the GIF
    int width = 480;  // pixels at most; the height follows the picture
    double speed = 1; // seconds of video per second of GIF
    GifLoop loop = GifLoop::Forever;
    GifColours colours = GifColours::Full;
};

// An animated GIF of `range` named "<name>.gif". Frames outside the video are left out
// (the others keep their delays); when none is left, or the range ends before it starts,
// nothing is written and KestrovaError is thrown.
std::filesystem::path makeGIF(const std::filesystem::path& source, const TimeRange& range,
                              const GifOptions& options, Reporter& reporter,
                              const Destination& destination = {});

// `count` frames at most `height` high from the middles of equal slices of the video;
// frames that fail are left out. Never throws.
std::vector<QImage> thumbnails(const std::filesystem::path& file, int count, double height);

} // namespace kestrova::VideoEngine
