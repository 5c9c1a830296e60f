#include "TextToSpeechJob.h"

#include "SpeechFiles.h"
#include "core/Output.h"
#include "language/AIWriter.h"
#include "language/ClaudeWriter.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "media/audio/AudioEngine.h"

namespace kestrova::pipelines {

namespace {

constexpr double kPieceGap = 0.35;
constexpr int kSpeechBitRate = 192'000;

} // namespace

std::vector<std::filesystem::path> textToSpeech(const TextToSpeechRequest& request,
                                                Reporter& reporter) {
    std::optional<Voice> voice =
        request.voiceID ? TTSEngine::voice(*request.voiceID) : std::nullopt;
    std::vector<std::string> pieces = pipelines::speechPieces(request.text);
    if (request.hinglish) {
        if (!voice || !voice->language.starts_with("hi")) {
            voice = TTSEngine::defaultVoice("hi");
        }
        // A Hindi voice reads Devanagari far better than Hindi typed in English letters.
        if (AIWriter::usesClaude() && !pieces.empty()) {
            reporter.status("Writing it in Hindi script (Claude)…");
            pieces = ClaudeWriter::nativeScript(pieces, "hi", reporter.context());
        }
    }
    reporter.status("Speaking…");
    const SpokenTrack track =
        TTSEngine::synthesize(pieces, voice, request.speed, request.pitch, kPieceGap,
                              Reporter::slice(reporter, 0, 0.75).get());
    reporter.checkCancelled();

    // The name comes from the text as typed, before any trimming.
    const auto file = Output::url(Text::firstCharacters(request.text, 40),
                                  AudioFormats::rawValue(request.format), reporter.context());
    // Encoding a long track takes seconds: it moves the bar and answers a cancel too.
    AudioEngine::writePCM({track.samples}, track.rate, file, request.format, kSpeechBitRate,
                          [&reporter](double written) {
                              reporter.checkCancelled();
                              reporter.progress(0.75 + 0.25 * written);
                          });
    return {file};
}

} // namespace kestrova::pipelines
