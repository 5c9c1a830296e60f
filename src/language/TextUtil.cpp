/*
 * Trims, counts, cuts, cleans and checks UTF-8 text in single passes that share no state. The word
 * counter and the word cutter use the same scan, in which a word begins at the first non-space
 * after a space or the start, so their counts agree. Except for trimming at both ends, which goes
 * through QString, the work is done on bytes.
 */
#include "TextUtil.h"

#include "core/Strings.h"

#include <QString>

namespace kestrova::TextUtil {

std::string trimmedOf(std::string_view text, std::string_view characters) {
    // Compared as UTF-16 units because a mark such as “ takes three bytes in UTF-8 but one unit
    // here; comparing bytes could cut through a character.
    const QString strip =
        QString::fromUtf8(characters.data(), static_cast<qsizetype>(characters.size()));
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype from = 0;
    qsizetype to = string.size();
    // The from < to test ends both loops when every character is stripped, which gives an empty
    // string.
    while (from < to && strip.contains(string[from])) {
        ++from;
    }
    while (to > from && strip.contains(string[to - 1])) {
        --to;
    }
    return string.mid(from, to - from).toStdString();
}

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

std::string withoutControls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Zero stands in after the last byte, so a final 0xC2 matches no C1 pair and is kept.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
            continue;
        }
        // C1 controls are U+0080…U+009F: 0xC2 followed by 0x80…0x9F.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // Skips the second byte of the pair; the loop's own step passes the first. U+00A0
            // (0xC2 0xA0) lies just outside the range and stays.
            ++i;
            continue;
        }
        kept += char(byte);
    }
    return kept;
}

std::string firstWords(std::string_view text, int64_t count) {
    int64_t seen = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            // The cut comes where word count + 1 begins: "a b c" with count 2 stops at index 4 and
            // trims "a b ". Text with exactly count words never gets here and keeps its trailing
            // spaces.
            if (++seen > count) {
                return Strings::trimmed(text.substr(0, i), Strings::kBlanks);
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
        // Must come before the loop below, which reads length - 1 bytes past this one.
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
        // kSmallest is indexed by sequence length: 0xC0 0x80 decodes to 0, below the 0x80 a
        // two-byte form must reach, and is refused.
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace kestrova::TextUtil
