#pragma once
// Byte-level string steps shared by every layer. ASCII only, whatever the locale: bytes of
// other characters (UTF-8 included) pass through unchanged. Pure; safe from any thread.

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

} // namespace kestrova::Strings
