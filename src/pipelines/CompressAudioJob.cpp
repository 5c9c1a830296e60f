/*
 * Runs the audio engine's compression over the requested files through the reporter, scaling the
 * rate by 1000 on the way, so 64 becomes 64000.
 */
#include "CompressAudioJob.h"

#include "media/audio/AudioEngine.h"

namespace kestrova::pipelines {

std::vector<std::filesystem::path> compressAudio(const CompressAudioRequest& request,
                                                 Reporter& reporter) {
    return reporter.each(request.files, [&](const std::filesystem::path& file, size_t) {
        return AudioEngine::compress(file, request.format, int(request.kbps * 1000), reporter);
    });
}

} // namespace kestrova::pipelines
