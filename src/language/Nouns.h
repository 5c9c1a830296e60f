#pragma once
// The nouns of English text, found by link-grammar's parser: each sentence is parsed and a
// word counts as a noun when its linkage gives it a noun entry (common nouns, mass nouns,
// names, places, and unknown words the parser guesses as nouns). Safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Nouns {

// The nouns of `text` as written there, in text order, repeats kept. A sentence the parser
// cannot link within its time limit gives none. Absent when the English dictionary cannot
// be loaded (link-grammar's data missing).
std::optional<std::vector<std::string>> english(std::string_view text);

} // namespace kestrova::Nouns
