/*
 * Counts candidate words and returns the most frequent. keywords() takes its candidates from the
 * noun tagger when the language code comes down to "en", and from the plain word splitter
 * otherwise or when the tagger gives no list. unsureWords() splits a transcript with that same
 * splitter and the same lower-casing, so its set can be passed straight in as `unsure` and match.
 */
#include "Keywords.h"

#include "captions/Emphasis.h"
#include "core/QtStrings.h"
#include "language/AIWriter.h"
#include "language/Nouns.h"
#include "language/Text.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace kestrova::pipelines {

namespace {

// Without a tagger, short words are mostly function words; keep only the longer ones.
constexpr int64_t kShortestNoun = 4;
constexpr int64_t kShortestOtherWord = 5;
// A word heard at least this surely may name things.
constexpr double kSure = 0.5;

std::vector<std::string> words(std::string_view text) {
    // An apostrophe joins letters to a word once: "don't" stays whole, while "rock'n'roll" gives
    // "rock'n" and "roll".
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}\\p{N}]+(?:['’][\\p{L}]+)?"));
    std::vector<std::string> found;
    auto matches = word.globalMatch(qstring(text));
    while (matches.hasNext()) {
        found.push_back(matches.next().captured(0).toStdString());
    }
    return found;
}

std::string lowerCase(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

std::vector<std::string> keywords(std::string_view text, size_t count, std::string_view language,
                                  const std::unordered_set<std::string>& unsure) {
    std::optional<std::vector<std::string>> candidates;
    int64_t shortest = kShortestNoun;
    if (AIWriter::baseCode(language) == "en") {
        candidates = Nouns::english(text);
    }
    // Only an absent list falls back to the splitter; a present but empty one leaves the result
    // empty.
    if (!candidates) {
        candidates = words(text);
        shortest = kShortestOtherWord;
    }
    std::vector<std::pair<std::string, int>> counts;
    // Maps a word to its place in `counts`, which keeps first-appearance order. For "river stone
    // river", river takes place 0 and stone 1, and the second river raises place 0 to 2.
    std::unordered_map<std::string, size_t> index;
    for (const std::string& candidate : *candidates) {
        const std::string lower = lowerCase(candidate);
        if (Text::characterCount(lower) < shortest || captions::Emphasis::stop().contains(lower) ||
            unsure.contains(lower)) {
            continue;
        }
        const auto [at, added] = index.try_emplace(lower, counts.size());
        if (added) {
            counts.emplace_back(lower, 0);
        }
        ++counts[at->second].second;
    }
    // Must stay a stable sort, since equal counts rely on it to keep their order.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> result;
    for (size_t i = 0; i < counts.size() && i < count; ++i) {
        result.push_back(counts[i].first);
    }
    return result;
}

std::unordered_set<std::string> unsureWords(const std::vector<Word>& heard) {
    std::unordered_set<std::string> sure;
    std::unordered_set<std::string> unsure;
    for (const Word& word : heard) {
        // The spelling as keywords() finds it, without the punctuation put on the word.
        for (const std::string& spelling : words(word.text)) {
            (word.confidence >= kSure ? sure : unsure).insert(lowerCase(spelling));
        }
    }
    // One confident hearing clears a word: heard at 0.3 and again at 0.8, it sits in both sets and
    // is removed here.
    std::erase_if(unsure, [&](const std::string& word) { return sure.contains(word); });
    return unsure;
}

} // namespace kestrova::pipelines
