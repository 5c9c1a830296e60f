#include "Punctuation.h"

#include "core/Strings.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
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

bool endsWithMark(const std::string& text, std::string_view marks) {
    return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

// The written titleCased for `text` ("mr" or "Mr." give "Mr."), or empty.
std::string_view titleCased(const std::string& text) {
    std::string lower = Strings::asciiLower(text);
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
    return std::find(weak.begin(), weak.end(), Strings::asciiLower(text)) != weak.end();
}

bool isAmong(const std::string& text, std::initializer_list<std::string_view> words) {
    const std::string lower = Strings::asciiLower(text);
    return std::find(words.begin(), words.end(), lower) != words.end();
}

bool isFilledPause(const std::string& text) {
    return isAmong(text, {"um", "umm", "uh", "uhh", "uhm", "erm", "er", "ah", "hmm", "mm", "mhm"});
}

// Words that often open a sentence, and words that rarely do (they carry on the one before).
bool opensSentence(const std::string& text) {
    return isAmong(text, {"so", "and", "but", "now", "then", "well", "okay", "ok", "first", "next",
                          "finally", "today", "also", "please", "thank", "let's"});
}
bool oftenOpens(const std::string& text) {
    return isAmong(text, {"i", "we", "you", "they", "he", "she", "it", "this", "there", "what",
                          "how", "why", "when", "if"});
}
bool carriesOn(const std::string& text) {
    return isAmong(text, {"of", "to", "than", "for", "with", "from", "by", "or", "as", "is", "are",
                          "was", "were", "s", "'s", "n't"});
}

// How much the pause after a word speaks for a sentence end, weighed with the words around
// it and the sentence's length: 0 or more ends the sentence. Each pause twice the speaker's
// sentence pause adds 1.
double endScore(double pause, double sentencePause, const std::string& next,
                std::size_t sentenceWords) {
    double score = std::log2(pause / sentencePause);
    if (opensSentence(next)) {
        score += 0.6;
    } else if (oftenOpens(next)) {
        score += 0.3;
    } else if (carriesOn(next)) {
        score -= 0.6;
    }
    if (sentenceWords < 2) {
        score -= 0.5;
    } else if (sentenceWords > 18) {
        score += 0.4;
    }
    return score;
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

double sentencePause(std::vector<double> pauses) {
    constexpr double kNotable = 0.1;
    constexpr std::size_t kFewest = 6;
    // Between sentences a speaker pauses longest: the upper quartile of the notable pauses
    // stands for those, and a sentence end needs a good share of it.
    constexpr double kShare = 0.45;
    std::erase_if(pauses, [](double pause) { return !(pause > kNotable && pause < 5); });
    if (pauses.size() < kFewest) {
        return kSentencePause;
    }
    const auto quartile = pauses.begin() + std::ptrdiff_t(pauses.size() * 3 / 4);
    std::nth_element(pauses.begin(), quartile, pauses.end());
    return std::clamp(kShare * *quartile, kShortestSentencePause, kLongestSentencePause);
}

std::vector<Word> restored(std::vector<Word> words, std::string_view languageID) {
    const bool english = Strings::asciiLower(languageID.substr(0, languageID.find('-'))) == "en";
    const size_t n = words.size();
    // The pauses between words, those next to a filled pause left out: they are hesitations.
    std::vector<double> pauses;
    for (size_t i = 0, last = n; i < n; ++i) {
        if (!words[i].text.empty()) {
            if (last < n && !isFilledPause(words[i].text) && !isFilledPause(words[last].text)) {
                pauses.push_back(words[i].start - words[last].end);
            }
            last = i;
        }
    }
    const double longPause = sentencePause(std::move(pauses));
    std::size_t sentenceWords = 0;
    for (size_t i = 0; i < n; ++i) {
        std::string& text = words[i].text;
        if (text.empty()) {
            continue;
        }
        if (english) {
            if (const std::string_view written = titleCased(text); !written.empty()) {
                text = written;
                continue;
            }
            const std::string lower = Strings::asciiLower(text);
            // "i", "i'm", "i've" …
            if ((lower == "i" || lower.rfind("i'", 0) == 0) && text.front() == 'i') {
                text.front() = 'I';
            }
        }
        ++sentenceWords;
        if (endsWithMark(text, kMarks)) {
            sentenceWords = endsWithMark(text, kSentenceMarks) ? 0 : sentenceWords;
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
        const bool filled = english && isFilledPause(text);
        // The word that would open the next sentence: the first after any filled pauses.
        size_t opening = next;
        while (english && opening + 1 < n &&
               (words[opening].text.empty() || isFilledPause(words[opening].text))) {
            ++opening;
        }
        const bool ends =
            english ? !filled && endScore(pause, longPause, words[opening].text, sentenceWords) >= 0
                    : pause >= longPause;
        if (ends) {
            text += '.';
            sentenceWords = 0;
        } else if (pause >= kClausePause || (filled && pause >= kClausePause / 2)) {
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
        starts =
            endsWithMark(word.text, kSentenceMarks) && (!english || titleCased(word.text).empty());
    }
    return words;
}

} // namespace kestrova::Punctuation
