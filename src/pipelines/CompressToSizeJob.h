#pragma once
// Compress to Size: one video made to fit under a size, with or without its sound, whole or
// only a part of it; the engine picks the picture size and the rates.

#include "CompressVideoJob.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/video/VideoEngine.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrova::pipelines {

// A size the page offers with one press.
struct SizePreset {
    std::string_view name;
    double megabytes;
};

// The settings of the job, for the agent's schema and the page's controls.
struct CompressToSizeOptions {
    // Routed by compress_video's clause.
    static constexpr ToolRecord record{
        "compress_video_to_size", ToolID::compressToSize, "Compress video to a size", "", "",
        ToolFamily::video};
    static constexpr std::array<SizePreset, 6> presets{{{"8 MB", 8},
                                                        {"Discord", 10},
                                                        {"20 MB", 20},
                                                        {"Email", 25},
                                                        {"Discord Nitro Basic", 50},
                                                        {"WhatsApp", 100}}};
    // The agent's schema names only the lower bound; the page takes any size and shows
    // the plan for it.
    static constexpr NumberOption targetMB{
        "target_mb", "Target size", 10, 0.5, 100'000, "Size limit in MB (1 MB = 1,000,000 bytes)."};
    static constexpr NumberArgument target{targetMB, true, false};
    static constexpr BoolOption keepAudio = CompressVideoOptions::keepAudio;
    static constexpr TimeOption start{OptionNames::start, "Optional: only from here."};
    static constexpr TimeOption end{OptionNames::end, "Optional: only up to here."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, target, keepAudio, start, end);
    }
};

// Whole bytes of `megabytes` (1 MB = 1,000,000 bytes), cut toward zero; none for a value
// no 64-bit count holds (not a number, or beyond ±9.2 × 10¹⁸ bytes).
std::optional<int64_t> bytesOf(double megabytes);

struct CompressToSizeRequest {
    std::filesystem::path file; // already readable by the media layer
    int64_t targetBytes = int64_t(CompressToSizeOptions::targetMB.initial * 1'000'000);
    bool keepAudio = CompressToSizeOptions::keepAudio.initial;
    std::optional<VideoEngine::TimeRange> range = std::nullopt; // only this part of the video

    VideoEngine::SoundTrack sound() const;
};

// The video as "<name> <size>.mp4" of at most the target size where it can be.
std::filesystem::path compressToSize(const CompressToSizeRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
