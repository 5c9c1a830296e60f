/*
 * Measures and cuts UTF-8 text by the characters a reader sees, and splits prose into sentences.
 * Counting and cutting go through a UTF-16 QString and Qt's grapheme boundaries, so an accent or
 * joined emoji is not torn from its base; the cut text is then turned back into UTF-8. Sentence
 * splitting first joins hard-wrapped lines, then lets ICU find the boundaries and trims each
 * piece. The functions keep no state between calls.
 */
#include "Text.h"

#include "core/QtStrings.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kestrova::Text {

int64_t characterCount(std::string_view text) {
    const QString string = qstring(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int64_t count = 0;
    // The finder starts at 0, so each boundary reached closes one character: "e" plus a combining
    // accent counts once, and empty text gives 0.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

std::string firstCharacters(std::string_view text, int64_t count) {
    const QString string = qstring(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int64_t seen = 0;
    qsizetype cut = 0;
    // A count of zero or less skips the loop and gives an empty string; when the text runs out
    // first, `cut` is already at its end and all of it is returned.
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            break;
        }
        cut = next;
        ++seen;
    }
    return string.left(cut).toStdString();
}

std::string shortened(std::string_view text, int64_t count) {
    if (characterCount(text) <= count) {
        return std::string(text);
    }
    const std::string ellipsis = "\u2026";
    // One character is held back for the ellipsis.
    const std::string head = firstCharacters(text, std::max<int64_t>(0, count - 1));
    std::string cut = head;
    // The head ends inside a word when a letter, digit or apostrophe follows it.
    const auto following = static_cast<unsigned char>(text[head.size()]);
    // "Hello big world" at 8 has the head "Hello b" with "i" following, so it is cut at the space
    // to "Hello…". A byte from 0x80 up belongs to a non-ASCII character and counts as part of the
    // word. Without a space the word itself is cut.
    if (std::isalnum(following) || following == '\'' || following >= 0x80) {
        const size_t space = cut.find_last_of(" \n\t");
        if (space != std::string::npos) {
            cut.erase(space);
        }
    }
    while (!cut.empty() && std::string_view(" \n\t,;:-").find(cut.back()) != std::string::npos) {
        cut.pop_back();
    }
    // When stripping leaves nothing, the unstripped head is used.
    return (cut.empty() ? head : cut) + ellipsis;
}

std::string excerpt(std::string_view text) {
    constexpr int64_t kShown = 60;
    // A character of more than 16 bytes is rare; the prefix keeps the work small.
    const std::string shown = firstCharacters(text.substr(0, kShown * 16), kShown);
    // The sizes are in bytes; the ellipsis comes on top of the 60 characters.
    return shown.size() < text.size() ? shown + "…" : shown;
}

std::string trimmedOf(std::string_view text, std::string_view characters) {
    const QString strip = qstring(characters);
    const QString string = qstring(text);
    qsizetype from = 0;
    qsizetype to = string.size();
    while (from < to && strip.contains(string[from])) {
        ++from;
    }
    // `to > from` stops this at the first loop's end, so text made only of `characters` gives an
    // empty string.
    while (to > from && strip.contains(string[to - 1])) {
        --to;
    }
    return string.mid(from, to - from).toStdString();
}

namespace {

// A lone line break inside a paragraph is hard wrapping, not the end of a sentence, but
// ICU breaks there; an empty line between paragraphs stays a break.
std::string unwrapped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] != '\n') {
            result += text[i];
            continue;
        }
        // Looks back in `result`, where "\r" is already dropped, but ahead in the raw text, where
        // it must be skipped. "a\nb" becomes "a b"; both breaks of "a\n\nb" stay.
        const bool afterBreak = !result.empty() && result.back() == '\n';
        size_t next = i + 1;
        if (next < text.size() && text[next] == '\r') {
            ++next;
        }
        const bool beforeBreak = next < text.size() && text[next] == '\n';
        result += afterBreak || beforeBreak ? '\n' : ' ';
    }
    return result;
}

std::string trimmed(const icu::UnicodeString& piece) {
    const QString text =
        QString::fromUtf16(piece.getBuffer(), static_cast<qsizetype>(piece.length())).trimmed();
    return text.toStdString();
}

} // namespace

std::vector<std::string> sentences(std::string_view text) {
    std::vector<std::string> result;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(unwrapped(text));
    UErrorCode status = U_ZERO_ERROR;
    // "ss=standard" keeps abbreviations such as "Mr." and "e.g." inside their sentence.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    // Without an iterator the whole text serves as one sentence.
    if (U_FAILURE(status) || !breaks) {
        if (std::string whole = trimmed(unicode); !whole.empty()) {
            result.push_back(std::move(whole));
        }
        return result;
    }
    // The iterator reads `unicode` in place, so the string must stay unchanged during the loop.
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        // ICU leaves trailing spaces with the sentence before them, hence the trim; blank pieces
        // are dropped.
        if (std::string sentence = trimmed(unicode.tempSubString(start, end - start));
            !sentence.empty()) {
            result.push_back(std::move(sentence));
        }
    }
    return result;
}

} // namespace kestrova::Text
