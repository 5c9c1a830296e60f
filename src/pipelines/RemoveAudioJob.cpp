/*
 * Strips the audio from each requested video through the reporter's per-file loop, returning the
 * paths that loop collects.
 */
#include "RemoveAudioJob.h"

#include "media/video/VideoEngine.h"

namespace kestrova::pipelines {

std::vector<std::filesystem::path> removeAudio(const RemoveAudioRequest& request,
                                               Reporter& reporter) {
    return reporter.each(request.files, [&](const std::filesystem::path& file, size_t) {
        return VideoEngine::removeAudio(file, reporter);
    });
}

} // namespace kestrova::pipelines
