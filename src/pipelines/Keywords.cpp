#include "pipelines/Keywords.h"

#include "captions/Emphasis.h"
#include "language/Text.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace kestrova::TavroPipelines {

std::vector<std::string> keywords(std::string_view text, int count) {
    const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
    std::vector<std::pair<std::string, int>> counts;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString piece = string.mid(start, end - start);
        start = end;
        // Word pieces hold a letter or a digit; spaces and punctuation are pieces of their own.
        if (std::none_of(piece.begin(), piece.end(),
                         [](QChar c) { return c.isLetterOrNumber(); })) {
            continue;
        }
        const std::string word = piece.toLower().toStdString();
        if (Text::characterCount(word) <= 3 || captions::Emphasis::stop().count(word) > 0) {
            continue;
        }
        const auto found = std::find_if(counts.begin(), counts.end(),
                                        [&](const auto& entry) { return entry.first == word; });
        if (found == counts.end()) {
            counts.emplace_back(word, 1);
        } else {
            ++found->second;
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> words;
    for (size_t i = 0; i < counts.size() && i < size_t(std::max(count, 0)); ++i) {
        words.push_back(counts[i].first);
    }
    return words;
}

} // namespace kestrova::TavroPipelines
