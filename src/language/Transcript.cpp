/*
 * Cuts a list of timed words into subtitle lines, and renders the same words as paragraphs or
 * time-stamped text. The cutter is one greedy pass: words gather in a buffer until a limit, a long
 * gap or a finished sentence sends some or all of them out as a cue, and a last pass closes short
 * pauses between cues. The sentence-sized and time-stamped forms are that same pass with wider
 * limits. Going the other way, untimed text is given word times in proportion to word length and
 * then grouped by word count. The hashes at the end combine the fields in a fixed order.
 */
#include "Transcript.h"

#include "Text.h"
#include "core/Format.h"
#include "core/Strings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kestrova {

Cue::Cue(double from, double to, std::vector<Word> timed, std::optional<std::string> shown)
    : start(from), end(to), words(std::move(timed)) {
    // A given text wins even when it is empty; the words are joined only when none was passed.
    if (shown) {
        text = std::move(*shown);
        return;
    }
    for (const Word& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word.text;
    }
}

namespace {

// Every line lasts at least this long, so a one-word line can still be read.
constexpr double kShortestCue = 0.4;
// A pause shorter than this between lines is closed, so the screen does not flash empty.
constexpr double kClosedPause = 0.6;
// A pause longer than this ends a paragraph of plain text that already holds enough words.
constexpr double kParagraphPause = 1.6;
// Counted in words since the last paragraph break, so a long pause after fewer words than this
// does not break.
constexpr size_t kParagraphWords = 13;

bool endsWithAny(const std::string& text, std::string_view marks) {
    // Looks at the last byte only, so marks must be ASCII; a byte of a multi-byte character is
    // never equal to one.
    return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

bool endsSentence(const std::string& text) {
    return endsWithAny(text, ".?!");
}

bool isWeakEnding(const std::string& text) {
    // The whole word is compared, punctuation included: "The" is weak, "the," is not.
    const std::string lower = Strings::asciiLower(text);
    const auto& weak = Transcript::weakEndings();
    return std::find(weak.begin(), weak.end(), lower) != weak.end();
}

Cue emitted(std::vector<Word> words) {
    // The words must not be empty. Both times are read before the move below, which leaves the
    // vector without them.
    const double start = words.front().start;
    double end = words.back().end;
    if (end <= start + kShortestCue) {
        end = start + kShortestCue;
    }
    return Cue(start, end, std::move(words));
}

// Where an overflowing line is cut: after a clause mark in its second half, else at its end
// moved back over weak words as long as the first part keeps half of the characters.
size_t splitPoint(const std::vector<Word>& buffer, const std::vector<int64_t>& lengths) {
    // The buffer must hold at least one word. The result is between 1 and that size, so a cut
    // always removes something from the buffer.
    const size_t n = buffer.size();
    std::vector<int64_t> sums(n);
    int64_t total = 0;
    for (size_t j = 0; j < n; ++j) {
        // The extra 1 is the space after the word.
        total += lengths[j] + 1;
        sums[j] = total;
    }
    const int64_t half = sums[n - 1] / 2;
    // Starts at the last word but one, since a mark on the last word would cut at the end anyway.
    // Going backwards picks the latest mark, which gives the longest first part.
    for (size_t j = n - 1; j-- > 0;) {
        if (sums[j] >= half && endsWithAny(buffer[j].text, ",;:")) {
            return j + 1;
        }
    }
    size_t k = n;
    // For "We're going into the" the sums are 6, 12, 17 and 21 and half is 10. "the" is weak and
    // the words before it reach 17, so k drops to 3 and "the" opens the next line; "into" is not
    // weak, so the loop stops.
    while (k >= 2 && sums[k - 2] >= half && isWeakEnding(buffer[k - 1].text)) {
        --k;
    }
    return k;
}

} // namespace

const std::vector<std::string>& Transcript::weakEndings() {
    static const std::vector<std::string> words = {
        "the",  "a",    "an",   "to",  "of",  "with", "and", "or",    "but", "in",  "on",
        "at",   "for",  "from", "by",  "my",  "your", "our", "their", "his", "her", "its",
        "this", "that", "is",   "are", "was", "i",    "you", "we",    "they"};
    return words;
}

std::vector<Cue> Transcript::cues(int maxChars, double maxDuration, double maxGap) const {
    std::vector<Cue> result;
    std::vector<Word> buffer;
    std::vector<int64_t> lengths; // characters of each buffered word
    int64_t buffered = 0;         // sum of (characters + 1) over the buffer
    auto restart = [&](size_t count) {
        // Drops the first count words and keeps the rest as the start of the next line. lengths
        // must lose the same entries, as splitPoint reads both by index.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
        lengths.erase(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(count));
        buffered = 0;
        for (const int64_t length : lengths) {
            buffered += length + 1;
        }
    };
    auto append = [&](const Word& word, int64_t length) {
        buffer.push_back(word);
        lengths.push_back(length);
        buffered += length + 1;
    };

    for (const Word& word : words) {
        const int64_t length = Text::characterCount(word.text);
        if (buffer.empty()) {
            append(word, length);
            continue;
        }
        // These references point into the buffer and hold only until restart or append changes it,
        // so the branch below calls buffer.back() afresh after its cut.
        const Word& first = buffer.front();
        const Word& previous = buffer.back();
        // Each buffered word already carries its space, so this is the exact length of the line
        // with the new word on it.
        const int64_t line = buffered + length;
        const bool finishes = endsSentence(word.text);
        const double span = word.end - first.start;
        // A line may run a quarter longer and a second longer to finish its sentence.
        const int64_t charLimit = finishes ? maxChars + maxChars / 4 : maxChars;
        const double timeLimit = finishes ? maxDuration + 1 : maxDuration;
        if (line > charLimit || span > timeLimit) {
            // The new word is not in the buffer yet, so the cut falls among the earlier words, and
            // those after the cut share the next line with it.
            const size_t k = splitPoint(buffer, lengths);
            result.push_back(
                emitted(std::vector<Word>(buffer.begin(), buffer.begin() + std::ptrdiff_t(k))));
            restart(k);
            // A word after a long gap starts a new line here too: the words kept back would
            // otherwise stay on screen through the silence.
            if (!buffer.empty() && word.start - buffer.back().end > maxGap) {
                result.push_back(emitted(buffer));
                restart(buffer.size());
            }
            append(word, length);
        } else if (word.start - previous.end > maxGap ||
                   (endsSentence(previous.text) && line > maxChars / 2)) {
            // Reached after a long gap, or when the previous word ended a sentence and the line
            // would pass half its limit. With 42 characters that is 21, so "No." and a short word
            // after it stay together.
            result.push_back(emitted(buffer));
            restart(buffer.size());
            append(word, length);
        } else {
            append(word, length);
        }
    }
    if (!buffer.empty()) {
        result.push_back(emitted(std::move(buffer)));
    }
    // Runs last because it needs the final start of the following cue. A cue ending at 3.2 before
    // one starting at 3.7 is extended to 3.7; a pause of 0.6 or more stays.
    for (size_t i = 0; i + 1 < result.size(); ++i) {
        const double pause = result[i + 1].start - result[i].end;
        if (pause > 0 && pause < kClosedPause) {
            result[i].end = result[i + 1].start;
        }
    }
    return result;
}

std::vector<Cue> Transcript::sentences(int maxChars) const {
    return cues(maxChars, 14, 1.4);
}

std::string Transcript::plainText() const {
    std::string text;
    size_t inParagraph = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (inParagraph > 0) {
            text += ' ';
        }
        text += words[i].text;
        ++inParagraph;
        // The first test keeps a break from being added after the last word. Resetting the count
        // below also stops a space from opening the next paragraph.
        if (i + 1 < words.size() && words[i + 1].start - words[i].end > kParagraphPause &&
            inParagraph >= kParagraphWords) {
            text += "\n\n";
            inParagraph = 0;
        }
    }
    return text;
}

std::string Transcript::timestampedText() const {
    std::string text;
    for (const Cue& cue : cues(220, 14, 1.4)) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "[" + Format::time(cue.start) + "] " + cue.text;
    }
    return text;
}

std::vector<Cue> timedCues(std::string_view text, double start, double end, int wordsPerCue) {
    std::vector<Cue> result;
    std::vector<std::string> pieces;
    size_t from = 0;
    // Runs one step past the text so that the last word is taken without a separator after it; i >
    // from skips empty runs between separators.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == '\n') {
            if (i > from) {
                pieces.emplace_back(text.substr(from, i - from));
            }
            from = i + 1;
        }
    }
    // Also false when either end is not a number.
    if (pieces.empty() || !(end > start) || wordsPerCue < 1) {
        return result;
    }
    std::vector<int64_t> weights;
    int64_t total = 0;
    for (const std::string& piece : pieces) {
        weights.push_back(Text::characterCount(piece) + 1);
        total += weights.back();
    }
    std::vector<Word> timed;
    double at = start;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // "Hi there" over 0…9 s has weights 3 and 6: "Hi" gets 0…3 and "there" 3…9. Each word
        // starts exactly where the one before it ends.
        const double next = at + double(weights[i]) * (end - start) / double(total);
        timed.emplace_back(pieces[i], at, next);
        at = next;
    }
    const auto perCue = size_t(wordsPerCue);
    for (size_t i = 0; i < timed.size(); i += perCue) {
        // The last run may be shorter: five words at four per cue give cues of four and one.
        std::vector<Word> run(timed.begin() + std::ptrdiff_t(i),
                              timed.begin() + std::ptrdiff_t(std::min(i + perCue, timed.size())));
        const double runStart = run.front().start;
        const double runEnd = run.back().end;
        result.emplace_back(runStart, runEnd, std::move(run));
    }
    return result;
}

} // namespace kestrova

namespace {
void combine(size_t& seed, size_t value) {
    // boost::hash_combine's mixing step.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

size_t std::hash<kestrova::Word>::operator()(const kestrova::Word& word) const noexcept {
    // Equal words must hash alike, so only fields that operator== compares may go in here.
    size_t seed = std::hash<std::string>{}(word.text);
    combine(seed, std::hash<double>{}(word.start));
    combine(seed, std::hash<double>{}(word.end));
    combine(seed, std::hash<bool>{}(word.emphasis));
    combine(seed, std::hash<std::optional<std::string>>{}(word.emoji));
    combine(seed, std::hash<bool>{}(word.breakBefore));
    combine(seed, std::hash<bool>{}(word.secondary));
    combine(seed, std::hash<double>{}(word.confidence));
    return seed;
}

size_t std::hash<kestrova::Cue>::operator()(const kestrova::Cue& cue) const noexcept {
    size_t seed = std::hash<double>{}(cue.start);
    combine(seed, std::hash<double>{}(cue.end));
    for (const kestrova::Word& word : cue.words) {
        combine(seed, std::hash<kestrova::Word>{}(word));
    }
    combine(seed, std::hash<std::string>{}(cue.text));
    return seed;
}
