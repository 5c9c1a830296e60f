#pragma once
// Hindi written in Devanagari, romanised by rule (no dictionary): letter tables, the
// deletion of the inherent "a" at the end and in the middle of words, and a few ending
// fixes. Text without Devanagari passes unchanged. Pure; safe from any thread.

#include "language/Transcript.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::captions::Hinglish {

// Every Devanagari word of UTF-8 `text` romanised; the danda "।" becomes "."; all other
// characters are kept.
std::string latin(std::string_view text);
// One word made only of Devanagari characters.
std::string word(std::string_view devanagari);
// The cues with romanised words and texts; timings unchanged.
std::vector<Cue> cues(std::vector<Cue> cues);

} // namespace kestrova::captions::Hinglish
