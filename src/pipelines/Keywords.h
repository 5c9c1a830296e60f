#pragma once
// The key words of a text, for hashtags and chapter names. English text gives its nouns
// (link-grammar's parse); other languages, or English without the parser's dictionary, give
// every longer word. Safe from any thread.

#include "language/Transcript.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrova::pipelines {

// Up to `count` key words of `text`, in lower case, most frequent first; equal counts keep
// the order of first appearance. A word counts when it is longer than 3 characters, is not
// in the caption stop words and, for English (`language` "en" or "en-…"), is a noun; in
// other languages, without a noun tagger, a word needs more than 4 characters. Words in
// `unsure` (lower case) never count.
std::vector<std::string> keywords(std::string_view text, size_t count,
                                  std::string_view language = "en",
                                  const std::unordered_set<std::string>& unsure = {});

// The lower-case words of `heard` that the recogniser was never sure of: each time it heard
// one, its confidence was under one half. A misheard word makes a wrong tag or chapter name.
std::unordered_set<std::string> unsureWords(const std::vector<Word>& heard);

} // namespace kestrova::pipelines
