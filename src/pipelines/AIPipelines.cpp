/*
 * Works out which stretches of time remain after cuts, joins overlapping stretches, and supplies
 * the word set and text key for comparing speech. The functions don't call one another and share
 * no changing state. Subtraction accepts ranges in any order, whereas merging sorts its own copy
 * first.
 */
#include "AIPipelines.h"
#include "core/QtStrings.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

namespace kestrova {

namespace {
// A piece this short is a rounding remnant, not something to keep.
constexpr double kShortestPiece = 0.05;
} // namespace

std::vector<SecondsRange> pipelines::subtract(const std::vector<SecondsRange>& ranges,
                                              const std::vector<SecondsRange>& removing) {
    std::vector<SecondsRange> current = ranges;
    // Each cut works on what earlier cuts left, so cuts may overlap or come unsorted.
    for (const SecondsRange& cut : removing) {
        std::vector<SecondsRange> next;
        next.reserve(current.size() + 1);
        for (const SecondsRange& range : current) {
            // A range the cut misses is kept whole, even one shorter than kShortestPiece.
            if (cut.lower > range.upper || cut.upper < range.lower) {
                next.push_back(range);
                continue;
            }
            // Both sides are tested separately, so one range can yield two pieces, one or none:
            // 0–10 cut by 4–6 gives 0–4 and 6–10, but cut by 0.03–6 gives only 6–10.
            if (cut.lower > range.lower + kShortestPiece) {
                next.push_back({range.lower, cut.lower});
            }
            if (cut.upper < range.upper - kShortestPiece) {
                next.push_back({cut.upper, range.upper});
            }
        }
        current = std::move(next);
    }
    return current;
}

const std::unordered_set<std::string>& pipelines::fillers() {
    static const std::unordered_set<std::string> words = {"um", "umm", "uh",  "uhh", "uhm", "erm",
                                                          "er", "ah",  "hmm", "mm",  "mhm"};
    return words;
}

std::vector<SecondsRange> pipelines::merged(std::vector<SecondsRange> ranges) {
    // With ascending starts, each range need only be compared with the last result.
    std::stable_sort(
        ranges.begin(), ranges.end(),
        [](const SecondsRange& a, const SecondsRange& b) { return a.lower < b.lower; });
    std::vector<SecondsRange> result;
    for (const SecondsRange& range : ranges) {
        if (!result.empty() && range.lower <= result.back().upper) {
            // The maximum matters for a contained range: 0–10 followed by 2–3 must still end at
            // 10.
            result.back().upper = std::max(result.back().upper, range.upper);
        } else {
            result.push_back(range);
        }
    }
    return result;
}

std::string pipelines::sentenceKey(std::string_view sentence) {
    const QString lower = qstring(sentence).toLower();
    QString key;
    // Whole code points are tested, so letters stored as surrogate pairs survive; text of only
    // punctuation or spaces gives an empty key.
    for (const uint scalar : lower.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar)) {
            const auto character = static_cast<char32_t>(scalar);
            key += QString::fromUcs4(&character, 1);
        }
    }
    return key.toStdString();
}

} // namespace kestrova
