#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/Args.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "language/SpeechEngine.h"
#include "pipelines/SpeechFiles.h"
#include "pipelines/TranscriptFiles.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

AgentResult transcribe(const Args& args, Reporter& reporter) {
    const fs::path source = prepared(args.file(), reporter);
    static const std::vector<std::pair<std::string, TranscriptFormat>> table{
        {"txt", TranscriptFormat::txt},
        {"timestamped", TranscriptFormat::timestamped},
        {"srt", TranscriptFormat::srt},
        {"vtt", TranscriptFormat::vtt}};
    const auto list =
        args.strings("formats").value_or(std::vector<std::string>{"txt", "timestamped"});
    std::set<TranscriptFormat> formats;
    for (std::string entry : list) {
        for (char& c : entry) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto match = std::find_if(table.begin(), table.end(),
                                        [&](const auto& row) { return row.first == entry; });
        if (match == table.end()) {
            throw KestrovaError("formats can be: txt, timestamped, srt, vtt.");
        }
        formats.insert(match->second);
    }
    const SpeechLanguage language = args.language();
    const Transcript transcript = SpeechEngine::transcribe(source, language, reporter);
    return AgentResult::saved(AIPipelines::writeTranscript(transcript, source, formats, reporter),
                              std::nullopt, false);
}

AgentResult textToSpeech(const Args& args, Reporter& reporter) {
    const std::string text = longText(args, "text", "text_file", 10'000);
    const auto voiceID = voice(args, std::nullopt);
    const double speed = args.number("speed", 1, 0.5, 2);
    const double pitch = args.number("pitch", 1, 0.5, 2);
    const AudioFormat format = audioFormat(args, "format", AudioFormat::m4a);
    const bool hinglish = args.boolean("hinglish", false);
    const auto files =
        AIPipelines::textToSpeech(text, voiceID, static_cast<float>(speed),
                                  static_cast<float>(pitch), format, hinglish, reporter);
    return AgentResult::saved(files, std::nullopt, false);
}

} // namespace

std::vector<AgentTool> aiTools() {
    return {
        {.name = "transcribe",
         .title = "Transcribe to files",
         .description = "Save a transcript of a video or audio file as text, timestamped text, "
                        "SRT or VTT files.",
         .properties = {{"file", S::file()},
                        {"language", S::language()},
                        {"formats",
                         S::strings("Default [txt, timestamped].",
                                    std::vector<std::string>{"txt", "timestamped", "srt", "vtt"})}},
         .required = {"file"},
         .readOnly = false,
         .run = transcribe},
        {.name = "text_to_speech",
         .title = "Text to speech",
         .description = "Speak text with a natural on-device voice and save it as audio (48 kHz).",
         .properties =
             {{"text", S::string("The person's text (up to 10,000 characters).")},
              {"text_file", S::string("Or their text file to read aloud.")},
              {"voice", S::string("Voice identifier or name from list_voices.")},
              {"voice_language",
               S::string("Or just a language (e.g. hi, es-MX); the best voice is chosen.")},
              {"speed", S::number("0.5–2. Default 1.", 0.5, 2)},
              {"pitch", S::number("0.5–2. Default 1.", 0.5, 2)},
              {"hinglish", S::boolean("The text is Hindi typed in English letters; spoken with "
                                      "a Hindi voice.")},
              {"format", S::string("Default m4a.", audioFormatNames())}},
         .required = {},
         .readOnly = false,
         .run = textToSpeech},
    };
}

} // namespace kestrova::agent
