#pragma once
// Key words of a text for hashtags: the most frequent long words that are not stop words.

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::TavroPipelines {

// Up to `count` lower-case words of more than 3 characters outside the emphasis stop list,
// most frequent first (ties in order of first appearance). Pure.
std::vector<std::string> keywords(std::string_view text, int count);

} // namespace kestrova::TavroPipelines
