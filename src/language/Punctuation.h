#pragma once
// The recogniser hears words, not writing: lower-case words without a mark. This turns them
// into text the transcript's line rules can read: sentences ended at long pauses, commas at
// shorter ones, capitals at sentence starts and, in English, "I" and titles such as "Mr.".
// Pure; times and every other field of the words stay as they were.

#include "Transcript.h"

#include <string_view>
#include <vector>

namespace kestrova::Punctuation {

// A pause at least this long after a word ends its sentence.
inline constexpr double kSentencePause = 0.55;
// A shorter pause at least this long ends a clause.
inline constexpr double kClausePause = 0.3;

// `words` (in time order) written out for the language `languageID` ("en-US"). A word that
// already ends in a mark keeps it, so running this twice changes nothing more. Never ends a
// sentence or clause on a title or a weak word ("the", "and" …), where a pause is a
// hesitation; the last word always ends its sentence.
std::vector<Word> restored(std::vector<Word> words, std::string_view languageID);

} // namespace kestrova::Punctuation
