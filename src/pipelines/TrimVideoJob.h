#pragma once
// Trim Video: one part of a video, at once and losslessly from the nearest keyframes, or
// re-encoded so that it starts on the exact frame.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/video/VideoEngine.h"

#include <array>
#include <filesystem>
#include <optional>

namespace kestrova::pipelines {

enum class TrimMode { fast, exact };

// The settings of the job, for the agent's schema and the page's controls.
struct TrimVideoOptions {
    static constexpr ToolRecord record{
        "trim_video", ToolID::trimVideo, "Trim video",     "Keep one part",
        "",           ToolFamily::video, RouteLine::video, 1};
    static constexpr TimeOption start{OptionNames::start, "Start.", true};
    static constexpr TimeOption end{OptionNames::end, "End.", true};
    // Each mode with the page's sentence about it as its label.
    static constexpr std::array<Choice<TrimMode>, 2> modes{{
        {"fast",
         "Instant and lossless. The cut snaps to the nearest keyframe, so it may start a "
         "fraction of a second early.",
         TrimMode::fast},
        {"exact", "Re-encodes the clip so it starts on the exact frame. Slower, tiny quality cost.",
         TrimMode::exact},
    }};
    // Both doors pick the mode with one switch.
    static constexpr BoolOption exact{"exact", "Frame-exact cut", false,
                                      "Frame-exact cut (re-encodes, slower). Default false."};
    static constexpr auto arguments() { return std::tie(CommonOptions::file, start, end, exact); }
};

// Cutting a video at the ranges the person gives; its results are kept as the editor's.
struct CutVideoOptions {
    static constexpr ToolRecord record{"cut_video",
                                       ToolID::aiVideoEditor,
                                       "Cut video",
                                       "Remove or keep exact ranges the person gives",
                                       "",
                                       ToolFamily::video,
                                       RouteLine::video,
                                       2};
    static constexpr RangesOption keep{"keep", "Parts to keep, in the order they should play."};
    static constexpr RangesOption remove{"remove", "Parts to cut out (use instead of keep)."};
    static constexpr auto arguments() { return std::tie(CommonOptions::file, keep, remove); }
};

constexpr TrimMode trimMode(bool exact) {
    return exact ? TrimMode::exact : TrimMode::fast;
}

struct TrimVideoRequest {
    std::filesystem::path file; // already readable by the media layer
    double start = 0;           // seconds
    double end = 0;
    TrimMode mode = trimMode(TrimVideoOptions::exact.initial);
    // The file's facts when the caller has read them already; the job reads them otherwise.
    std::optional<VideoEngine::VideoInfo> info = std::nullopt;
};

// The range as "<name> trimmed.mp4".
std::filesystem::path trimVideo(const TrimVideoRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
