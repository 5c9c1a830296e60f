#pragma once
// Remove Audio: videos without their sound, the picture copied as it is.

#include "core/Reporter.h"

#include <filesystem>
#include <vector>

namespace kestrova::ToolJobs {

struct RemoveAudioRequest {
    std::vector<std::filesystem::path> files; // already readable by the media layer
};

// Each file as "<name> muted.<ext>" in turn; stops at the first failure.
std::vector<std::filesystem::path> removeAudio(const RemoveAudioRequest& request,
                                               Reporter& reporter);

} // namespace kestrova::ToolJobs
