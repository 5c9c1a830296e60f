#pragma once
// The timed words of a recording and the subtitle lines cut from them. Plain values; every
// function is pure and may run on any thread. Times are seconds from the start of the
// media; text lengths count characters as the person sees them (grapheme clusters).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct Word {
    std::string text; // as spoken, with any punctuation the recogniser attached
    double start = 0;
    double end = 0;
    bool emphasis = false;              // a key word to highlight
    std::optional<std::string> emoji{}; // shown with the word
    bool breakBefore = false;           // a caption line break comes before this word
    bool secondary = false;             // part of the second (translated) caption line
    // How sure the recogniser was of a word it heard: its posterior, 0…1. Words from
    // elsewhere (subtitles, alignment to a known text) are sure.
    double confidence = 1;

    Word() = default;
    Word(std::string spoken, double from, double to)
        : text(std::move(spoken)), start(from), end(to) {}
    bool operator==(const Word&) const = default;
};

struct Cue {
    double start = 0;
    double end = 0;
    std::vector<Word> words;
    std::string text; // what is shown; may differ from the words

    Cue() = default;
    // Without a text, the words' texts joined with single spaces.
    Cue(double from, double to, std::vector<Word> timed,
        std::optional<std::string> shown = std::nullopt);
    bool operator==(const Cue&) const = default;
};

struct Transcript {
    std::vector<Word> words; // in time order
    double duration = 0;     // seconds of the recording

    bool isEmpty() const { return words.empty(); }
    // Paragraphs of plain text joined by empty lines.
    std::string plainText() const;
    // One "[m:ss] text" line per sentence-sized cue.
    std::string timestampedText() const;
    // Subtitle-sized lines in time order.
    std::vector<Cue> cues(int maxChars = 42, double maxDuration = 4.5, double maxGap = 0.9) const;
    // Cues about one sentence long.
    std::vector<Cue> sentences(int maxChars = 160) const;

    // The 31 lower-case words a line should not end on.
    static const std::vector<std::string>& weakEndings();
};

// `text` spread evenly over start…end as timed words (split at spaces and line feeds only,
// each weighted by its characters + 1), grouped into cues of `wordsPerCue` words (≥ 1) that
// carry no text of their own. Empty when there are no words or end is not after start.
std::vector<Cue> timedCues(std::string_view text, double start, double end, int wordsPerCue = 4);

} // namespace kestrova

// Hashes over every field, so words and cues can be set members and table keys.
template <> struct std::hash<kestrova::Word> {
    size_t operator()(const kestrova::Word& word) const noexcept;
};
template <> struct std::hash<kestrova::Cue> {
    size_t operator()(const kestrova::Cue& cue) const noexcept;
};
