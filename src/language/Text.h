#pragma once
// Measuring, cutting and splitting the text people read: lengths in characters as the person
// sees them (grapheme clusters) and sentences by ICU's rules. Byte-level steps are in
// core/Strings.h. Pure; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Text {

// The number of user-perceived characters of UTF-8 `text`.
int64_t characterCount(std::string_view text);
// The first `count` user-perceived characters of UTF-8 `text` (all of it when shorter).
std::string firstCharacters(std::string_view text, int64_t count);
// `text` when it has at most `count` characters; else its words that fit in `count` with
// "…" after them, never part of a word (a first word longer than that is cut).
std::string shortened(std::string_view text, int64_t count);
// An outside value as a sentence may quote it: its first 60 characters, with "…" when cut,
// so a huge value is never echoed back.
std::string excerpt(std::string_view text);
// Without any of the characters of `characters` (UTF-8, so “ and ” count as one each) at both
// ends.
std::string trimmedOf(std::string_view text, std::string_view characters);

// The sentences of `text` in order, each trimmed of white space and line breaks; empty
// ones dropped. Single line breaks are taken as hard wrapping and joined first; an empty
// line always ends a sentence.
std::vector<std::string> sentences(std::string_view text);

} // namespace kestrova::Text
