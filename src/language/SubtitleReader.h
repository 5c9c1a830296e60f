#pragma once
// Reading the person's own SRT or WebVTT file back into cues. Synchronous, no state; safe
// from any thread.

#include "Transcript.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova::SubtitleReader {

// The cues of the file in file order, their words spread over each cue's time and markup
// tags removed. Malformed blocks are skipped. Throws KestrovaError "<name> isn't a UTF-8
// text file." when the file cannot be read as UTF-8, "No subtitles found in <name>." when
// no block gives a cue.
std::vector<Cue> cues(const std::filesystem::path& file);

// Seconds of "ss", "mm:ss" or "hh:mm:ss" with "," or "." before the fraction; none when
// `text` is not a timestamp.
std::optional<double> stamp(std::string_view text);

} // namespace kestrova::SubtitleReader
