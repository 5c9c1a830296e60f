/*
 * Turns the choices of quality, resolution and sound into the numbers the video engine encodes
 * with. The small lookups give bits per pixel, a sound rate and a size limit, and the functions
 * after them combine these with the facts of a source. Video rates are kept within bounds taken
 * from the source's own rate, with a floor for sources whose rate is low or unknown. Nothing here
 * opens a file or keeps state.
 */
#include "VideoPresets.h"

#include "media/MediaProbe.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

double bpp(VideoQuality quality) {
    switch (quality) {
    case VideoQuality::small:
        return 0.045;
    case VideoQuality::high:
        return 0.1;
    case VideoQuality::balanced:
        break;
    }
    // Serves `balanced` and any value outside the enumeration.
    return 0.07;
}

int audioBitrate(VideoQuality quality) {
    return quality == VideoQuality::small ? 96'000 : 128'000;
}

std::optional<int> longEdge(VideoResolution resolution) {
    if (resolution == VideoResolution::original) {
        return std::nullopt;
    }
    // The enumerator's value is itself the length in pixels.
    return static_cast<int>(resolution);
}

std::optional<VideoResolution> videoResolution(int value) {
    // Searched rather than cast, so a number that matches no listed resolution gives nullopt.
    for (const VideoResolution resolution : kVideoResolutions) {
        if (static_cast<int>(resolution) == value) {
            return resolution;
        }
    }
    return std::nullopt;
}

VideoEngine::EncodeSettings compressSettings(const VideoEngine::VideoInfo& info,
                                             VideoQuality quality, VideoResolution resolution,
                                             bool hevc, VideoEngine::SoundTrack sound) {
    const VideoEngine::Size size = VideoEngine::scaledSize(info.displaySize, longEdge(resolution));
    const int preset = VideoEngine::bitrate(size.width, size.height, info.fps, bpp(quality), hevc);
    // Compared as doubles: a container may declare a rate beyond what an int holds.
    const double cap = std::floor(0.85 * info.bitrate);
    VideoEngine::EncodeSettings settings;
    settings.longEdge = longEdge(resolution);
    // At 1920 × 1080, 30 fps and 0.07 the preset is 4,354,560; a 4,000,000 b/s source caps it at
    // 3,400,000. An unknown source rate of 0 makes the cap 0, and the floor of 250,000 applies.
    settings.videoBitrate = std::max(250'000, static_cast<int>(std::min<double>(preset, cap)));
    settings.hevc = hevc;
    settings.includeAudio = sound == VideoEngine::SoundTrack::Keep;
    settings.audioBitrate = audioBitrate(quality);
    return settings;
}

VideoEngine::EncodeSettings exactTrimSettings(const VideoEngine::VideoInfo& info,
                                              const VideoEngine::TimeRange& range) {
    VideoEngine::EncodeSettings settings;
    // Clamped before the cast, so a rate beyond an int is brought down to 60,000,000 first; an
    // unknown rate of 0 becomes 2,000,000.
    settings.videoBitrate = static_cast<int>(std::clamp(info.bitrate, 2'000'000.0, 60'000'000.0));
    settings.hevc = info.codec == media::fourcc("hvc1");
    settings.includeAudio = true;
    settings.audioBitrate = 192'000;
    settings.timeRange = range;
    return settings;
}

int mp4Bitrate(const VideoEngine::VideoInfo& info) {
    const int perPixel = VideoEngine::bitrate(info.displaySize.width, info.displaySize.height,
                                              info.fps, 0.12, false);
    // The source's rate is the ceiling, but never one below 1,000,000: 1280 × 720 at 30 fps asks
    // for 3,317,760, and a 2,500,000 b/s source brings that down to its own rate.
    const double own = std::floor(std::max(1'000'000.0, info.bitrate));
    return std::max(1'000'000, static_cast<int>(std::min<double>(perPixel, own)));
}

} // namespace kestrova
