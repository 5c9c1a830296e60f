#pragma once
// Re-encoding a file in one pass: its first video stream decoded, scaled and encoded again
// (VideoEncodeSettings), its first audio stream resampled and encoded as AAC, optionally
// only a time range. Frame timing and the display rotation of the source are kept, and
// sound that starts after the picture keeps its place under it (silence in front).
// Progress per video frame, cancellation per packet. Writes only `output` (a
// PendingFile's temporary path as a rule). No FFmpeg type appears here.

#include "media/VideoEncoder.h"

#include <filesystem>
#include <optional>

namespace kestrova {
class Reporter;
}

namespace kestrova::media {

struct TranscodeRequest {
    std::filesystem::path input{};
    std::filesystem::path output{};
    // Size, rate, codec and container of the result. The rotation given here is written
    // as the display matrix (pass the source's to keep it upright).
    VideoEncodeSettings video{};
    // Sound of the result; absent, or a source without sound: none.
    std::optional<AudioEncodeSettings> audio{};
    // Seconds of the source; the result starts at `start`.
    std::optional<double> start{};
    std::optional<double> end{};
};

// Throws KestrovaError ("This file has no video track.", read or write failures) or
// Cancelled.
void transcode(const TranscodeRequest& request, Reporter& reporter);

} // namespace kestrova::media
