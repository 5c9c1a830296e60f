#pragma once
// Byte-level string steps shared by every layer, whatever the locale: ASCII rules, and bytes
// of other characters (UTF-8 included) pass through unless a step says otherwise. Pure; safe
// from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Strings {

// White space as the C locale's isspace knows it.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Spaces and tabs only: line breaks stay.
inline constexpr std::string_view kBlanks = " \t";

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Without any of the bytes of `blanks` at both ends.
std::string trimmed(std::string_view text, std::string_view blanks = kWhiteSpace);

// Pieces of `text` between occurrences of `separator`; empty pieces stay, so n separators
// give n + 1 pieces. An empty separator gives the whole text.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// The same without the empty pieces.
std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator);
// The pieces with `separator` between them.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator);

// The non-empty runs of `text` between spaces (U+0020 only): the words a script or a spoken
// line is measured in.
int64_t spacedWordCount(std::string_view text);
// The first `count` words of `text` (runs between spaces, as spacedWordCount counts them),
// with the spaces between them as they were; all of it when it has no more.
std::string firstWords(std::string_view text, int64_t count);

bool isValidUtf8(std::string_view text);
// The text without control characters (C0 but tab and line feed, DEL, C1): the writer's
// answers pass through here before they reach files a person opens.
std::string withoutControls(std::string_view text);

} // namespace kestrova::Strings
