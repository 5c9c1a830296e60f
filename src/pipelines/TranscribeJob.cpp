/*
 * Turns a recording into transcript files: the words come from the speech recogniser or from lines
 * already checked, and both go through the same writer. transcriptLines supplies lines to check,
 * which can come back in a request.
 */
#include "TranscribeJob.h"

#include "language/SpeechEngine.h"

namespace kestrova::pipelines {

std::vector<std::filesystem::path> transcribe(const TranscribeRequest& request,
                                              Reporter& reporter) {
    // A list that is present but empty still counts as edited, so nothing is recognised.
    const Transcript transcript =
        request.edited ? pipelines::reviewedTranscript(*request.edited)
                       : SpeechEngine::transcribe(request.file, request.language, reporter);
    return pipelines::writeTranscript(transcript, request.file, request.formats, reporter);
}

std::vector<Cue> transcriptLines(const std::filesystem::path& file, const SpeechLanguage& language,
                                 Reporter& reporter) {
    return SpeechEngine::transcribe(file, language, reporter).sentences();
}

} // namespace kestrova::pipelines
