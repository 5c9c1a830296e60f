#include "Punctuation.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace kestrova::Punctuation {

namespace {

constexpr std::string_view kSentenceMarks = ".?!";
constexpr std::string_view kMarks = ".?!,;:";

// Spoken titles and how they are written; a pause after one is never a sentence end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTitles{{
    {"mr", "Mr."},
    {"mrs", "Mrs."},
    {"ms", "Ms."},
    {"dr", "Dr."},
    {"st", "St."},
    {"jr", "Jr."},
    {"sr", "Sr."},
}};

std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool endsWithMark(const std::string& text, std::string_view marks) {
    return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

// The written title for `text` ("mr" or "Mr." give "Mr."), or empty.
std::string_view title(const std::string& text) {
    std::string lower = lowered(text);
    if (endsWithMark(lower, ".")) {
        lower.pop_back();
    }
    for (const auto& [spoken, written] : kTitles) {
        if (lower == spoken) {
            return written;
        }
    }
    return {};
}

bool isWeak(const std::string& text) {
    const auto& weak = Transcript::weakEndings();
    return std::find(weak.begin(), weak.end(), lowered(text)) != weak.end();
}

// The first letter of `text` in upper case.
std::string capitalised(const std::string& text) {
    QString string = QString::fromStdString(text);
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string[i].isLetter()) {
            if (string[i].isLower()) {
                string[i] = string[i].toUpper();
            }
            break;
        }
    }
    return string.toStdString();
}

} // namespace

std::vector<Word> restored(std::vector<Word> words, std::string_view languageID) {
    const bool english = lowered(languageID.substr(0, languageID.find('-'))) == "en";
    const size_t n = words.size();
    for (size_t i = 0; i < n; ++i) {
        std::string& text = words[i].text;
        if (text.empty()) {
            continue;
        }
        if (english) {
            if (const std::string_view written = title(text); !written.empty()) {
                text = written;
                continue;
            }
            const std::string lower = lowered(text);
            // "i", "i'm", "i've" …
            if ((lower == "i" || lower.rfind("i'", 0) == 0) && text.front() == 'i') {
                text.front() = 'I';
            }
        }
        if (endsWithMark(text, kMarks)) {
            continue;
        }
        size_t next = i + 1;
        while (next < n && words[next].text.empty()) {
            ++next;
        }
        if (next == n) {
            text += '.';
            continue;
        }
        if (english && isWeak(text)) {
            continue;
        }
        const double pause = words[next].start - words[i].end;
        if (pause >= kSentencePause) {
            text += '.';
        } else if (pause >= kClausePause) {
            text += ',';
        }
    }
    bool starts = true;
    for (Word& word : words) {
        if (word.text.empty()) {
            continue;
        }
        if (starts) {
            word.text = capitalised(word.text);
        }
        starts = endsWithMark(word.text, kSentenceMarks) && (!english || title(word.text).empty());
    }
    return words;
}

} // namespace kestrova::Punctuation
