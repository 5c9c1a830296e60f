#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/Args.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/SpeechFiles.h"

namespace kestrova::agent {

namespace {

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

std::vector<std::string> audioFormatNames() {
    std::vector<std::string> names;
    for (const auto& [name, format] : audioFormats()) {
        names.push_back(name);
    }
    return names;
}

} // namespace

std::vector<AgentTool> aiTools() {
    return {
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
