#include "TextToSpeechJob.h"

#include "SpeechFiles.h"

namespace kestrova::ToolJobs {

std::vector<std::filesystem::path> textToSpeech(const TextToSpeechRequest& request,
                                                Reporter& reporter) {
    return AIPipelines::textToSpeech(request.text, request.voiceID, request.speed, request.pitch,
                                     request.format, request.hinglish, reporter);
}

} // namespace kestrova::ToolJobs
