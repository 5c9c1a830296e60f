#pragma once
// The quality and resolution presets of video compression, and the settings the window and
// the agent derive from a source's facts for compression, a frame-exact trim and a
// re-encode to MP4. Pure; any thread.

#include "VideoEngine.h"

#include <array>
#include <optional>
#include <string>

namespace kestrova {

enum class VideoQuality { small = 1, balanced, high };
// Bits per pixel per frame.
double bpp(VideoQuality quality);
// Sound of a compression: 96,000 b/s for small, else 128,000.
int audioBitrate(VideoQuality quality);

// The value is the target long edge in pixels (0 keeps the size).
enum class VideoResolution { original = 0, p1080 = 1920, p720 = 1280, p480 = 854 };
inline constexpr std::array<VideoResolution, 4> kVideoResolutions{
    VideoResolution::original, VideoResolution::p1080, VideoResolution::p720,
    VideoResolution::p480};
std::optional<int> longEdge(VideoResolution resolution);
// The preset whose value is `value` exactly (0, 1920, 1280 or 854); none otherwise.
std::optional<VideoResolution> videoResolution(int value);

// A compression fitted to one source: the preset rate of the scaled picture, capped at
// 0.85 × the source's rate, at least 250,000 b/s (the floor wins over the cap).
VideoEngine::EncodeSettings compressSettings(const VideoEngine::VideoInfo& info,
                                             VideoQuality quality, VideoResolution resolution,
                                             bool hevc, VideoEngine::SoundTrack sound);

// A frame-exact trim: the source's rate held to 2,000,000 … 60,000,000 b/s, HEVC only for
// 'hvc1' sources, sound at 192,000 b/s, full size.
VideoEngine::EncodeSettings exactTrimSettings(const VideoEngine::VideoInfo& info,
                                              const VideoEngine::TimeRange& range);

// The video rate of a re-encode to MP4: min(0.12 bits per pixel, the source's rate), never
// below 1,000,000 b/s.
int mp4Bitrate(const VideoEngine::VideoInfo& info);

} // namespace kestrova
