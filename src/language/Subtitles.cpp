/*
 * Writes cues as subtitle text in the order given. srt and vtt build each block from a timing
 * line, whose two times go through stamp, and the text as wrap breaks it; they differ in the
 * header, the block numbers and the mark before the milliseconds.
 */
#include "Subtitles.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kestrova::Subtitles {

namespace {

std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string line;
    for (size_t i = from; i < to; ++i) {
        if (i > from) {
            line += ' ';
        }
        line += words[i];
    }
    return line;
}

std::string timing(const Cue& cue, bool comma) {
    return stamp(cue.start, comma) + " --> " + stamp(cue.end, comma) + "\n";
}

} // namespace

std::string stamp(double seconds, bool comma) {
    // The negated test also catches not-a-number, for which every comparison is false.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    // Rounding an infinite or huge time to whole milliseconds would overflow.
    seconds = std::min(seconds, kLatestTime);
    // Rounding comes before the split into fields so that it carries over: 59.9996 becomes 60000
    // ms and prints as 00:01:00, not as 60 seconds. 3661.5 gives 3661500 ms, so 01:01:01,500.
    const long long ms = std::llround(seconds * 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, comma ? ',' : '.', ms % 1000);
    return text;
}

std::string wrap(std::string_view text, int limit) {
    if (text.find('\n') != std::string_view::npos || Text::characterCount(text) <= limit) {
        return std::string(text);
    }
    std::vector<std::string> words;
    std::vector<int64_t> lengths;
    size_t from = 0;
    // The loop runs one step past the end to take the last word. Runs of spaces give no empty
    // words, so they shrink to one space when the text is split.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            if (i > from) {
                words.emplace_back(text.substr(from, i - from));
                lengths.push_back(Text::characterCount(words.back()));
            }
            from = i + 1;
        }
    }
    // A single word has no place to break and stays whole, even over the limit.
    if (words.size() < 2) {
        return std::string(text);
    }
    int64_t total = 0;
    for (const int64_t length : lengths) {
        total += length;
    }
    total += int64_t(words.size()) - 1;
    size_t best = 1;
    int64_t bestDifference = -1;
    int64_t first = -1; // characters of words 0 … k − 1 with their spaces
    for (size_t k = 1; k < words.size(); ++k) {
        first += lengths[k - 1] + 1;
        const int64_t second = total - first - 1;
        const int64_t difference = std::llabs(first - second);
        // Strictly less, so of two equally good splits the earlier one stays.
        if (bestDifference < 0 || difference < bestDifference) {
            best = k;
            bestDifference = difference;
        }
    }
    // There are never more than two lines, so a text over twice the limit has a line longer than
    // it.
    return joined(words, 0, best) + "\n" + joined(words, best, words.size());
}

std::string srt(const std::vector<Cue>& cues) {
    std::string text;
    for (size_t i = 0; i < cues.size(); ++i) {
        // Each block already ends its own last line, so one more line feed makes the empty line
        // between blocks and none follows the last.
        if (i > 0) {
            text += '\n';
        }
        text += std::to_string(i + 1) + "\n" + timing(cues[i], true) + wrap(cues[i].text) + "\n";
    }
    return text;
}

std::string vtt(const std::vector<Cue>& cues) {
    std::string text = "WEBVTT\n\n";
    for (size_t i = 0; i < cues.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += timing(cues[i], false) + wrap(cues[i].text) + "\n";
    }
    return text;
}

} // namespace kestrova::Subtitles
