#pragma once
// Transcribe: the speech of one video or audio file written as the text files a person
// chooses (plain text, timed text, SRT, WebVTT), either straight from the recogniser or from
// lines the person has checked and fixed first.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "pipelines/TranscriptFiles.h"

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

struct TranscribeOptions {
    static constexpr ToolRecord record{
        "transcribe", ToolID::transcribe, "Transcribe to files",  "Transcript files",
        "",           ToolFamily::ai,     RouteLine::transcripts, 1};
    // The agent's names of the formats, in writing order.
    static constexpr std::array<Choice<TranscriptFormat>, 4> formatChoices{{
        {"txt", "", TranscriptFormat::txt},
        {"timestamped", "", TranscriptFormat::timestamped},
        {"srt", "", TranscriptFormat::srt},
        {"vtt", "", TranscriptFormat::vtt},
    }};
    static constexpr SetOption<TranscriptFormat> formats{"formats", "Default [txt, timestamped].",
                                                         formatChoices};
    static std::set<TranscriptFormat> initialFormats() {
        return {TranscriptFormat::txt, TranscriptFormat::timestamped};
    }
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, formats);
    }
};

struct TranscribeRequest {
    std::filesystem::path file;
    SpeechLanguage language = SpeechLanguage::byID("en-US");
    std::set<TranscriptFormat> formats = TranscribeOptions::initialFormats();
    // Lines the person checked: written as they are, without listening again.
    std::optional<std::vector<Cue>> edited = std::nullopt;
};

// Writes the chosen formats (see pipelines::writeTranscript) of the file's transcript, or
// of the edited lines' words when there are any; returns the files in writing order. Throws
// the recogniser's KestrovaError ("No speech was found. Check the language setting." …), the
// writer's, or Cancelled.
std::vector<std::filesystem::path> transcribe(const TranscribeRequest& request, Reporter& reporter);

// The lines to check before saving: the file's transcript in sentence-sized lines (160
// characters, 14 s, a new line after a pause over 1.4 s). Throws as transcribe does.
std::vector<Cue> transcriptLines(const std::filesystem::path& file, const SpeechLanguage& language,
                                 Reporter& reporter);

} // namespace kestrova::pipelines
