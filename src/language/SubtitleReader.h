#pragma once
// Reading the person's own SRT or WebVTT file back into cues. Synchronous, no state; safe
// from any thread.

#include "Transcript.h"

#include "core/RunContext.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova::SubtitleReader {

// What one file may hold: real subtitle files stay far below these.
inline constexpr int64_t kMaxFileBytes = 10'000'000;
inline constexpr int64_t kMaxCues = 100'000;
inline constexpr int64_t kMaxCueCharacters = 1'000;

// The cues of the file in file order, their words spread over each cue's time and markup
// tags removed. Malformed blocks are skipped. Throws KestrovaError "<name> isn't a UTF-8
// text file." when the file cannot be read as UTF-8 (only a regular file is read), "No
// subtitles found in <name>." when no block gives a cue, a sentence naming the limit when
// the file, its number of cues or one cue's text is beyond the limits above; Cancelled.
std::vector<Cue> cues(const std::filesystem::path& file, const RunContext& context = {});

// Seconds of "ss", "mm:ss" or "hh:mm:ss" with "," or "." before the fraction; none when
// `text` is not a timestamp or its time is not finite or later than Subtitles::kLatestTime.
std::optional<double> stamp(std::string_view text);

} // namespace kestrova::SubtitleReader
