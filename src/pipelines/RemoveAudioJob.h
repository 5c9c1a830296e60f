#pragma once
// Remove Audio: videos without their sound, the picture copied as it is.

#include "core/Reporter.h"
#include "core/ToolOptions.h"

#include <filesystem>
#include <vector>

namespace kestrova::pipelines {

struct RemoveAudioOptions {
    static constexpr ToolRecord record{"remove_audio",
                                       ToolID::removeAudio,
                                       "Remove audio",
                                       "Mute",
                                       "",
                                       ToolFamily::video,
                                       RouteLine::video,
                                       6};
    static constexpr auto arguments() { return std::tie(CommonOptions::files); }
};

struct RemoveAudioRequest {
    std::vector<std::filesystem::path> files; // already readable by the media layer
};

// Each file as "<name> muted.<ext>" in turn; stops at the first failure.
std::vector<std::filesystem::path> removeAudio(const RemoveAudioRequest& request,
                                               Reporter& reporter);

} // namespace kestrova::pipelines
