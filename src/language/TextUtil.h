#pragma once
// Small text steps the writers share. Pure functions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::TextUtil {

// Without any of the characters of `characters` (UTF-8) at both ends.
std::string trimmedOf(std::string_view text, std::string_view characters);
bool isValidUtf8(std::string_view text);
// The non-empty runs of `text` between spaces (U+0020 only): the words a script or a spoken
// line is measured in.
int64_t spacedWordCount(std::string_view text);
// The text without control characters (C0 but tab and line feed, DEL, C1): the writer's
// answers pass through here before they reach files a person opens.
std::string withoutControls(std::string_view text);
// The first `count` words of `text` (runs between spaces, as spacedWordCount counts them),
// with the spaces between them as they were; all of it when it has no more.
std::string firstWords(std::string_view text, int64_t count);

} // namespace kestrova::TextUtil
