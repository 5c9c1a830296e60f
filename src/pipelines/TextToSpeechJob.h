#pragma once
// Text to Speech: typed text spoken by a voice of this computer and saved as one audio file
// named after the text.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls. The page's
// sliders keep to a narrower range of their own.
struct TextToSpeechOptions {
    static constexpr ToolRecord record{"text_to_speech",
                                       ToolID::textToSpeech,
                                       "Text to speech",
                                       "Voice-over",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::scripts,
                                       3};
    static constexpr size_t maxCharacters = 10'000;
    static constexpr TextOption text{"text", "The person's text (up to 10,000 characters)."};
    static constexpr OptionalFileOption textFile{"text_file", "Or their text file to read aloud."};
    static constexpr NumberOption speed{OptionNames::speed, "Speed", 1, 0.5, 2,
                                        "0.5–2. Default 1."};
    static constexpr NumberOption pitch{"pitch", "Pitch", 1, 0.5, 2, "0.5–2. Default 1."};
    static constexpr BoolOption hinglish{
        OptionNames::hinglish,
        "This is Hindi typed in English letters (Hinglish, like “aap kaise ho”)", false,
        "The text is Hindi typed in English letters; spoken with a Hindi voice."};
    static constexpr ChoiceOption<AudioFormat> format{
        OptionNames::format, "", AudioFormat::m4a, AudioFormats::withoutRingtone, "Default m4a."};
    static constexpr auto arguments() {
        return std::tie(text, textFile, CommonOptions::voice, speed, pitch, hinglish, format);
    }
};

struct TextToSpeechRequest {
    std::string text;
    std::optional<std::string> voiceID = std::nullopt; // none or unknown: the default voice
    float speed = float(TextToSpeechOptions::speed.initial);
    float pitch = float(TextToSpeechOptions::pitch.initial);
    AudioFormat format = TextToSpeechOptions::format.initial;
    bool hinglish = TextToSpeechOptions::hinglish.initial;
};

// Speaks the request's text (pipelines::speechPieces) with its voice (unknown or none: the
// default voice), 0.35 s of silence after each piece, and writes it in its format at
// 192 kbit/s, named after the text's beginning in the output folder (or the run's folder
// override), never beside an input. With `hinglish`, a Hindi voice reads unless a Hindi voice
// was chosen. Nothing is written before the speech is complete. Returns the one file written.
// Throws KestrovaError or Cancelled; nothing is left behind then.
std::vector<std::filesystem::path> textToSpeech(const TextToSpeechRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
