#pragma once
// The recogniser hears words, not writing: lower-case words without a mark. This turns them
// into text the transcript's line rules can read: sentences ended where the speaker pauses
// long for this recording, weighed (in English) with the words on each side and the
// sentence's length; commas at shorter pauses, capitals at sentence starts and, in English,
// "I" and titles such as "Mr.". Pure; times and every other field of the words stay as they
// were.

#include "Transcript.h"

#include <string_view>
#include <vector>

namespace kestrova::Punctuation {

// The pause that ends a sentence when a recording has too few pauses to learn its speaker's
// rhythm from; the learnt one stays within the bounds below.
inline constexpr double kSentencePause = 0.55;
inline constexpr double kShortestSentencePause = 0.25;
inline constexpr double kLongestSentencePause = 1.0;
// A shorter pause at least this long ends a clause.
inline constexpr double kClausePause = 0.3;

// The pause that ends a sentence for this speaker: a share of the long pauses in `pauses`
// (the upper quartile of those over 0.1 s), within the bounds above.
double sentencePause(std::vector<double> pauses);

// `words` (in time order) written out for the language `languageID` ("en-US"). A word that
// already ends in a mark keeps it, so running this twice changes nothing more. Never ends a
// sentence or clause on a title or a weak word ("the", "and" …), where a pause is a
// hesitation, nor a sentence on a filled pause ("um"); the last word always ends its sentence.
std::vector<Word> restored(std::vector<Word> words, std::string_view languageID);

} // namespace kestrova::Punctuation
