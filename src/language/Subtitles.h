#pragma once
// SRT and WebVTT text from cues. The callers save the text as UTF-8. Pure; never fails;
// safe from any thread.

#include "Transcript.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Subtitles {

// The latest time a subtitle may have, in seconds (1,000 hours): later ones are not read,
// and writing holds a time to it.
inline constexpr double kLatestTime = 3'600'000;

// Numbered blocks joined by an empty line, "\n" line ends; no cues gives "".
std::string srt(const std::vector<Cue>& cues);
// "WEBVTT", an empty line, then blocks without numbers or settings joined by an empty line.
std::string vtt(const std::vector<Cue>& cues);
// "hh:mm:ss,mmm" (SRT, `comma`) or "hh:mm:ss.mmm"; negative or not-a-number times are 0,
// later ones than kLatestTime are kLatestTime, milliseconds rounded half away from zero,
// hours take more digits from 100 on.
std::string stamp(double seconds, bool comma);
// `text` on one line when it fits in `limit` characters or already holds a line feed, else
// on the two lines of most equal length (split at spaces, never inside a word).
std::string wrap(std::string_view text, int limit = 42);

} // namespace kestrova::Subtitles
