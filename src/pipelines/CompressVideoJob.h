#pragma once
// Compress Video: each video again with H.264 or HEVC at a rate fitted to its picture, at
// most a chosen size, with or without its sound.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/video/VideoEngine.h"
#include "media/video/VideoPresets.h"

#include <array>
#include <filesystem>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct CompressVideoOptions {
    static constexpr ToolRecord record{"compress_video",
                                       ToolID::compressVideo,
                                       "Compress video",
                                       "Smaller",
                                       ", or compress_video_to_size for a size limit",
                                       ToolFamily::video,
                                       RouteLine::video,
                                       3};
    static constexpr std::array<Choice<VideoQuality>, 3> qualities{{
        {"smallest", "Smallest", VideoQuality::small},
        {"balanced", "Balanced", VideoQuality::balanced},
        {"high", "High quality", VideoQuality::high},
    }};
    static constexpr ChoiceOption<VideoQuality> quality{
        OptionNames::quality, "Quality", VideoQuality::balanced, qualities, "Default balanced."};
    static constexpr std::array<Choice<VideoResolution>, 4> resolutions{{
        {"original", "Original", VideoResolution::original},
        {"1080p", "1080p", VideoResolution::p1080},
        {"720p", "720p", VideoResolution::p720},
        {"480p", "480p", VideoResolution::p480},
    }};
    static constexpr ChoiceOption<VideoResolution> resolution{"resolution", "Resolution",
                                                              VideoResolution::p1080, resolutions,
                                                              "Largest size. Default 1080p."};
    static constexpr BoolOption hevc{
        "hevc",
        "Use HEVC (about 35% smaller; plays on Apple devices, Windows 11 and modern browsers)",
        false,
        "HEVC: about 35% smaller, plays on Apple devices, Windows 11 and modern browsers. "
        "Default false (H.264 plays everywhere)."};
    static constexpr BoolOption keepAudio{"keep_audio", "Keep sound", true, "Default true."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::files, quality, resolution, hevc, keepAudio);
    }
};

struct CompressVideoRequest {
    std::vector<std::filesystem::path> files; // already readable by the media layer
    VideoQuality quality = CompressVideoOptions::quality.initial;
    VideoResolution resolution = CompressVideoOptions::resolution.initial;
    bool hevc = CompressVideoOptions::hevc.initial;
    bool keepAudio = CompressVideoOptions::keepAudio.initial;

    // The settings for a source with these facts.
    VideoEngine::EncodeSettings settings(const VideoEngine::VideoInfo& info) const;
};

// Each file as "<name> compressed.mp4" in turn, its settings fitted to its facts; stops at
// the first failure.
std::vector<std::filesystem::path> compressVideo(const CompressVideoRequest& request,
                                                 Reporter& reporter);

} // namespace kestrova::pipelines
