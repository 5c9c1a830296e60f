#include "captions/CaptionOverlay.h"

#include "captions/CaptionSprites.h"
#include "core/Strings.h"

#include <algorithm>
#include <cmath>

namespace kestrova::captions {
namespace {

struct Line {
    std::vector<Word> words;
};

// The lines of a word-less cue, each spread over the whole cue.
std::vector<Line> spreadLines(const Cue& cue) {
    std::vector<Line> lines;
    int number = 0;
    for (const std::string& line : Strings::split(cue.text, "\n")) {
        ++number;
        if (Strings::trimmed(line, Strings::kBlanks).empty()) {
            continue;
        }
        const std::vector<Cue> spread = timedCues(line, cue.start, cue.end, 10'000);
        if (spread.empty() || spread.front().words.empty()) {
            continue;
        }
        Line timed{spread.front().words};
        if (number > 1) {
            timed.words.front().breakBefore = true;
            for (Word& word : timed.words) {
                word.secondary = true;
            }
        }
        lines.push_back(std::move(timed));
    }
    return lines;
}

void addPage(std::vector<CaptionPage>& pages, std::vector<Word> words) {
    if (words.empty()) {
        return;
    }
    CaptionPage page;
    page.start = words.front().start;
    page.end = words.back().end;
    page.words = std::move(words);
    page.index = int(pages.size());
    pages.push_back(std::move(page));
}

// Shares `words` out over ⌈c / n⌉ pages as evenly as possible.
void cutEvenly(std::vector<CaptionPage>& pages, const std::vector<Word>& words, int perPage) {
    const size_t c = words.size();
    const size_t p = std::max<size_t>(1, size_t(std::ceil(double(c) / double(perPage))));
    size_t at = 0;
    for (size_t k = 0; k < p; ++k) {
        const size_t take = c / p + (k < c % p ? 1 : 0);
        addPage(pages,
                std::vector<Word>(words.begin() + long(at), words.begin() + long(at + take)));
        at += take;
    }
}

// Every line is spread over the whole cue, so cutting the joined words would make pages that
// run backwards in time. Each page takes its share of every line instead, so a source line
// and its translation are always shown together.
void cutLinesTogether(std::vector<CaptionPage>& pages, const std::vector<Line>& lines,
                      int perPage) {
    size_t p = 1;
    for (const Line& line : lines) {
        p = std::max(p, size_t(std::ceil(double(line.words.size()) / double(perPage))));
    }
    for (size_t k = 0; k < p && !lines.empty(); ++k) {
        std::vector<Word> words;
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::vector<Word>& all = lines[l].words;
            const size_t c = all.size();
            const size_t from = k * (c / p) + std::min(k, c % p);
            const size_t take = c / p + (k < c % p ? 1 : 0);
            for (size_t w = from; w < from + take; ++w) {
                Word word = all[w];
                word.breakBefore = l > 0 && w == from;
                words.push_back(std::move(word));
            }
        }
        if (words.empty()) {
            continue;
        }
        double start = words.front().start;
        double end = words.front().end;
        for (const Word& word : words) {
            start = std::min(start, word.start);
            end = std::max(end, word.end);
        }
        pages.push_back({std::move(words), start, end, int(pages.size())});
    }
}

// The pages of one cue: the whole cue, or cut to `row.wordsPerLine` words.
void addCue(std::vector<CaptionPage>& pages, const Cue& cue, const CaptionStyleSpec& row) {
    const int perPage = std::max(1, row.wordsPerLine);
    if (!cue.words.empty()) {
        if (row.pagePerCue) {
            pages.push_back({cue.words, cue.start, cue.end, int(pages.size())});
        } else {
            cutEvenly(pages, cue.words, perPage);
        }
        return;
    }
    const std::vector<Line> lines = spreadLines(cue);
    if (row.pagePerCue) {
        std::vector<Word> words;
        for (const Line& line : lines) {
            words.insert(words.end(), line.words.begin(), line.words.end());
        }
        pages.push_back({std::move(words), cue.start, cue.end, int(pages.size())});
        return;
    }
    cutLinesTogether(pages, lines, perPage);
}

// Puts the pages in time order and sets when each leaves the screen.
void settlePages(std::vector<CaptionPage>& pages, const CaptionStyleSpec& row) {
    // Pages of several-line cues may start before the last word of the page before.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const CaptionPage& a, const CaptionPage& b) { return a.start < b.start; });
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].index = int(i);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        CaptionPage& page = pages[i];
        // A whole cue keeps its own end; a page cut from a cue lingers after its last word.
        const double want = row.pagePerCue ? std::max(page.end, page.start + 0.5) : page.end + 0.35;
        if (i + 1 == pages.size()) {
            page.end = want;
            continue;
        }
        const double next = pages[i + 1].start;
        const double m = std::min(want, next);
        page.end = next - m < 0.5 ? next : m;
        // Overlapping input cues would otherwise give a page that ends before it starts.
        page.end = std::max(page.end, page.start);
    }
}

} // namespace

CaptionOverlay::CaptionOverlay(const std::vector<Cue>& cues, CaptionLook look, double duration,
                               std::optional<std::string> hook)
    : m_look(std::move(look)), m_duration(duration), m_sprites(std::make_shared<SpriteCache>()) {
    if (m_look.hookTitle && hook) {
        m_hook = Strings::trimmed(*hook);
    }
    const CaptionStyleSpec row = spec(m_look.style);
    for (const Cue& cue : cues) {
        addCue(m_pages, cue, row);
    }
    settlePages(m_pages, row);
    if (m_look.zoomOnKeyWords) {
        for (const CaptionPage& page : m_pages) {
            for (const Word& word : page.words) {
                if (word.emphasis) {
                    m_zoomTimes.push_back(word.start);
                }
            }
        }
    }
}

const CaptionPage* CaptionOverlay::pageAt(double t) const {
    if (m_pages.empty()) {
        return nullptr;
    }
    const auto after =
        std::upper_bound(m_pages.begin(), m_pages.end(), t + 0.01,
                         [](double time, const CaptionPage& page) { return time < page.start; });
    if (after == m_pages.begin()) {
        return nullptr;
    }
    const CaptionPage& page = *(after - 1);
    return t <= page.end ? &page : nullptr;
}

std::optional<CaptionPage> CaptionOverlay::page(double t) const {
    if (const CaptionPage* found = pageAt(t)) {
        return *found;
    }
    return std::nullopt;
}

double CaptionOverlay::zoom(double t) const {
    double best = 1;
    for (const double z : m_zoomTimes) {
        if (z - 0.05 <= t && t < z + 0.9) {
            const double u = (t - z + 0.05) / 0.95;
            const double s = u < 0.2 ? u / 0.2 : std::max(0.0, 1 - (u - 0.2) / 0.8);
            best = std::max(best, 1 + 0.1 * s * s * (3 - 2 * s));
        }
    }
    return best;
}

bool CaptionOverlay::hasContent() const {
    return !m_pages.empty() || m_look.progressBar || m_hook.has_value();
}

} // namespace kestrova::captions
