#pragma once
// Transcripts written as the files a person asks for, and transcripts translated into timed
// subtitle cues.

#include "core/Reporter.h"
#include "language/Transcript.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Declaration order is the order files are written in.
enum class TranscriptFormat { txt = 1, timestamped, srt, vtt };

namespace TranscriptFormats {

inline constexpr std::array<TranscriptFormat, 4> allCases{
    TranscriptFormat::txt, TranscriptFormat::timestamped, TranscriptFormat::srt,
    TranscriptFormat::vtt};

// The label, which is also the identity: "Text (.txt)", "Text with timestamps" …
std::string_view rawValue(TranscriptFormat format);
// Exactly the four labels (same case and spelling); anything else gives none.
std::optional<TranscriptFormat> fromRawValue(std::string_view raw);

} // namespace TranscriptFormats

namespace pipelines {

// The transcript made of the person's reviewed cues: all their words in cue order, lasting
// to the end of the last cue (0 without cues).
Transcript reviewedTranscript(const std::vector<Cue>& cues);

// Writes `transcript` beside `input` (or where the output rule says) in each chosen format,
// in the order of TranscriptFormats::allCases, as UTF-8: "<base> transcript.txt", "<base>
// transcript timed.txt", "<base>.srt", "<base>.vtt", numbered when taken. Returns the
// written paths in that order. A failure stops the run with its KestrovaError; files
// written before it stay. Checks cancellation before each file.
std::vector<std::filesystem::path> writeTranscript(const Transcript& transcript,
                                                   const std::filesystem::path& input,
                                                   const std::set<TranscriptFormat>& formats,
                                                   Reporter& reporter);

// Translates lines in order from one language code to another ("en" → "es"); throws
// KestrovaError or Cancelled.
using Translate = std::function<std::vector<std::string>(
    const std::vector<std::string>& lines, const std::string& from, const std::string& to)>;

// The transcript's sentences translated by `translate` from the base code of `language`
// ("en-US" → "en") into `target`, each translation spread over its sentence's time in cues
// of about 40 characters. Throws the translator's errors, and KestrovaError when it answers
// fewer lines than it was given.
std::vector<Cue> translatedCues(const Transcript& transcript, std::string_view language,
                                const std::string& target, const Translate& translate);

} // namespace pipelines

} // namespace kestrova
