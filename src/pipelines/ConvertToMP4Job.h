#pragma once
// Convert to MP4: videos of other containers as MP4s that play everywhere, H.264 and HEVC
// copied unless every picture is to be H.264; files Kestrova cannot read go through the
// ffmpeg program.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/FFmpegProgram.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct ConvertToMP4Options {
    static constexpr ToolRecord record{"convert_to_mp4",
                                       ToolID::convertToMP4,
                                       "Convert to MP4",
                                       "To MP4",
                                       "",
                                       ToolFamily::video,
                                       RouteLine::video,
                                       5};
    static constexpr BoolOption forceH264{
        "force_h264", "Always re-encode to H.264 (plays on every device, slower)", false,
        "Always re-encode to H.264 (plays on every device; slower). Default false."};
    static constexpr auto arguments() { return std::tie(CommonOptions::files, forceH264); }
};

constexpr MP4Video mp4Video(bool forceH264) {
    return forceH264 ? MP4Video::alwaysH264 : MP4Video::copyWhenPossible;
}

struct ConvertToMP4Request {
    std::vector<std::filesystem::path> files; // as chosen: the job picks who reads each
    MP4Video video = mp4Video(ConvertToMP4Options::forceH264.initial);
};

// "Kestrova can't read a.mkv, b.webm. Install ffmpeg (sudo apt install ffmpeg) to convert
// them." ("… to convert it." for one file): files nobody here can read.
std::string unreadableText(const std::vector<std::filesystem::path>& files);

// Each file as an MP4 in turn, read by Kestrova where it can, else by the ffmpeg program;
// a file neither can read stops the run with unreadableText.
std::vector<std::filesystem::path> convertToMP4(const ConvertToMP4Request& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
