#pragma once
// Typed text spoken by a voice and saved as one audio file named after the text's
// beginning, in the output folder (or the run's folder override), never beside an input.

#include "media/audio/AudioFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class Reporter;

namespace AIPipelines {

// The pieces spoken one after another: every non-blank line trimmed of spaces and tabs, a
// line over 600 characters cut into its sentences.
std::vector<std::string> speechPieces(std::string_view text);

// Speaks `text` with the voice `voiceID` (unknown or none: the default voice) at `speed`
// and `pitch` (1 = normal), 0.35 s of silence after each piece, and writes it as `format`
// at 192 kbit/s. With `hinglish`, a Hindi voice reads unless a Hindi voice was chosen.
// Nothing is written before the speech is complete; failure or cancel leaves no file.
// Returns the one file written. Throws KestrovaError or Cancelled.
std::vector<std::filesystem::path> textToSpeech(std::string_view text,
                                                const std::optional<std::string>& voiceID,
                                                float speed, float pitch, AudioFormat format,
                                                bool hinglish, Reporter& reporter);

} // namespace AIPipelines

} // namespace kestrova
