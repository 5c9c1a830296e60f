/*
 * Works on raw bytes: case mapping, trimming, splitting and joining, counting words, and checking
 * or filtering UTF-8. The functions keep no state and build on one another: splitNonEmpty filters
 * what split returns, and firstWords finds word starts just as spacedWordCount does, then cuts
 * with trimmed.
 */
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
    // For "  ab " the first kept byte is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
    return std::string(text.substr(start, text.find_last_not_of(blanks) - start + 1));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) { // nothing to split at (and no endless loop)
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    // "a,,b" split at "," gives "a", then an empty piece because the next separator sits right at
    // `start`; the tail "b" is added after the loop.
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

// Counts the step from a space into a word, so runs of spaces and spaces at the ends add nothing:
// " a  b " gives 2. A tab or line feed counts as part of a word.
int64_t spacedWordCount(std::string_view text) {
    int64_t count = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::string firstWords(std::string_view text, int64_t count) {
    int64_t seen = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            // Cuts at the start of the first word too many. For "one two three" and 2, that is
            // index 8, and "one two " loses its last space. Blanks at the front go as well, but a
            // text returned whole keeps its own.
            if (++seen > count) {
                return trimmed(text.substr(0, i), kBlanks);
            }
        }
    }
    return std::string(text);
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t value = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            value = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            value = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            value = byte & 0x07;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to text[i + length - 1]; a character cut
        // off at the end is invalid.
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // `length` picks the smallest value that needs that many bytes. C0 80 decodes to 0, below
        // 0x80, so it is overlong; ED A0 80 decodes to 0xD800, a surrogate.
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string withoutControls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // At the last byte `next` is 0, which is outside 0x80…0x9F, so a final 0xC2 is kept.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
            continue;
        }
        // C1 controls are U+0080…U+009F: 0xC2 followed by 0x80…0x9F.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // Skips the second byte too; left behind, it would be a stray continuation byte.
            ++i;
            continue;
        }
        kept += char(byte);
    }
    return kept;
}

} // namespace kestrova::Strings
