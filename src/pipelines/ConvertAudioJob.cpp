/*
 * Writes each requested file again through the audio engine with a default edit and an empty
 * suffix, its rate scaled by 1000, so 192 becomes 192000.
 */
#include "ConvertAudioJob.h"

#include "media/audio/AudioEngine.h"

namespace kestrova::pipelines {

std::vector<std::filesystem::path> convertAudio(const ConvertAudioRequest& request,
                                                Reporter& reporter) {
    return reporter.each(request.files, [&](const std::filesystem::path& file, size_t) {
        return AudioEngine::process(file, request.format, int(request.kbps * 1000), AudioEdit{}, "",
                                    reporter);
    });
}

} // namespace kestrova::pipelines
