#include "Strings.h"

#include <algorithm>

namespace kestrova::Strings {

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return asciiLower(c); });
    return lower;
}

std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return asciiUpper(c); });
    return upper;
}

std::string trimmed(std::string_view text, std::string_view blanks) {
    const size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, text.find_last_not_of(blanks) - start + 1));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) { // nothing to split at (and no endless loop)
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + separator.size()) {
        pieces.emplace_back(text.substr(start, at - start));
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces = split(text, separator);
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += pieces[i];
    }
    return text;
}

} // namespace kestrova::Strings
