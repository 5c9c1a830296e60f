/*
 * Checks how timed words become subtitle lines, sentences and plain or timestamped text, and how
 * plain text is spread back over a time span. A small helper turns a sentence into evenly timed
 * words; cases that hinge on a pause give their word times by hand instead. The results are
 * compared mostly as line texts, with start and end times checked where timing is the point. The
 * expected line breaks depend on the default limits of the calls, so changing a default moves
 * them.
 */
#include "language/Transcript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <unordered_set>

namespace kestrova {
namespace {

// Words spoken 0.3 s apart, each lasting 0.27 s.
Transcript spoken(const std::string& sentence, double from = 0) {
    Transcript transcript;
    // Splitting on whitespace leaves punctuation attached to its word, and the sentence and clause
    // rules under test look for it there.
    std::istringstream in(sentence);
    std::string text;
    double at = from;
    while (in >> text) {
        transcript.words.emplace_back(text, at, at + 0.27);
        at += 0.3;
    }
    // This is where the next word would start, 0.03 s after the last one ends. With no words it
    // equals the starting time.
    transcript.duration = at;
    return transcript;
}

// Keeps just the text of each cue, in order, so a failed comparison prints readable lines rather
// than times and words.
std::vector<std::string> texts(const std::vector<Cue>& cues) {
    std::vector<std::string> result;
    for (const Cue& cue : cues) {
        result.push_back(cue.text);
    }
    return result;
}

struct CutCase {
    const char* name;
    Transcript transcript;
    std::vector<std::string> expected;
};

// The limit is 42 characters. The finished sentence has 48 and still fits, as a quarter more
// allows 52; without its full stop it has 47 and must break. "the" would fit at 41 characters but
// is weak, so it moves down. Past half means more than 21: "Yes. Right. Sure." has 17 and stays
// whole, while "Absolutely." would make 23 and starts a new line. "we went to the market," has 22,
// so its comma lies in the second half and ends the line.
TEST(Transcript, CuesEndAtSentencesClausesAndStrongWords) {
    const std::vector<CutCase> cases = {
        {"a finished sentence may run a quarter longer",
         spoken("this sentence is a little longer than the ruler."),
         {"this sentence is a little longer than the ruler."}},
        {"an unfinished one overflows and the weak word moves on",
         spoken("this sentence is a little longer than the ruler"),
         {"this sentence is a little longer than", "the ruler"}},
        {"short sentences share a line",
         {{{"Yes.", 0, 0.3}, {"Right.", 0.5, 0.8}, {"Sure.", 1.0, 1.3}}, 2},
         {"Yes. Right. Sure."}},
        {"after a sentence, a line past half the limit ends",
         {{{"Yes.", 0, 0.3}, {"Right.", 0.5, 0.8}, {"Absolutely.", 1.0, 1.3}}, 2},
         {"Yes. Right.", "Absolutely."}},
        {"a long pause always ends a line",
         {{{"one", 0, 0.3}, {"two", 1.3, 1.6}}, 2},
         {"one", "two"}},
        {"a clause mark in the second half",
         spoken("we went to the market, bought some bread and then we came back home again"),
         {"we went to the market,", "bought some bread and then we came back", "home again"}},
        {"weak word moves to the next line",
         spoken("i think that we should go to the park and then we can have a picnic by the lake"),
         {"i think that we should go to the park", "and then we can have a picnic by the lake"}},
        {"no words", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(c.transcript.cues()), c.expected);
    }
}

TEST(Transcript, AWordAfterALongGapStartsANewLineWhenTheLineOverflows) {
    // "was" moves on with the overflowing word, which comes after a 1.9 s pause: it must not
    // share a line with it and stay on screen through the silence.
    Transcript transcript;
    transcript.words = {{"alpha", 0, 0.3},
                        {"bravo", 0.4, 0.7},
                        {"charlie", 0.8, 1.1},
                        {"was", 1.2, 1.3},
                        {"not", 3.2, 3.4}};
    // "alpha bravo charlie was" has 23 characters and fits in 24; adding "not" makes 27 and
    // overflows. The weak "was" is pulled off the first line, yet the pause keeps it apart from
    // "not", so it stands alone.
    EXPECT_EQ(texts(transcript.cues(24, 3, 0.9)),
              (std::vector<std::string>{"alpha bravo charlie", "was", "not"}));
}

TEST(Transcript, CuesLastAtLeastFourTenthsAndCloseShortPauses) {
    const Transcript one{{{"word", 1.0, 1.2}}, 2};
    const std::vector<Cue> single = one.cues();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_DOUBLE_EQ(single[0].start, 1.0);
    // The word lasts 0.2 s, so the cue is stretched from its start: 1.0 + 0.4 = 1.4. The word
    // itself keeps its own times.
    EXPECT_DOUBLE_EQ(single[0].end, 1.4);
    EXPECT_EQ(single[0].words, one.words);

    // A finished sentence past half the limit ends its line, so the pause decides alone.
    const std::string first = "Extraordinarily-long-words.";
    // 1.0 − 0.4 is exactly the double 0.6.
    for (const auto& [firstEnd, end] : {std::pair{0.5, 1.0}, {0.4, 0.4}}) {
        SCOPED_TRACE(firstEnd);
        const Transcript transcript{{{first, 0, firstEnd}, {"next", 1.0, 2.0}}, 4};
        const std::vector<Cue> cues = transcript.cues();
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_DOUBLE_EQ(cues[0].end, end);
    }

    const Transcript overlapping{{{first, 0, 0.1}, {"next", 0.3, 1.0}}, 2};
    const std::vector<Cue> cues = overlapping.cues();
    ASSERT_EQ(cues.size(), 2u);
    // The shortest length wins over the next line's start: the first cue runs to 0.4 although the
    // second begins at 0.3, and the second is not pushed back.
    EXPECT_DOUBLE_EQ(cues[0].end, 0.4);
    EXPECT_DOUBLE_EQ(cues[1].start, 0.3);
}

TEST(Transcript, CountsCharactersAsSeen) {
    // 42 characters of accented letters and emoji stay on one line; as bytes they would not.
    const std::string word = "\u00e9t\u00e9\U0001F600"; // 4 characters, 9 bytes
    std::string line;
    for (int i = 0; i < 8; ++i) {
        line += (i ? " " : "") + word;
    }
    line += " ab"; // 8 × 5 − 1 + 3 = 42
    // Counted in bytes the line would be 8 × 9 + 7 + 3 = 82, far past the limit even with the
    // extra quarter.
    EXPECT_EQ(spoken(line).cues().size(), 1u);
}

TEST(Transcript, EmptyTranscriptGivesEmptyTexts) {
    const Transcript empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.cues().empty());
    EXPECT_EQ(empty.plainText(), "");
    EXPECT_EQ(empty.timestampedText(), "");
}

TEST(Transcript, PlainTextBreaksParagraphsAtLongPausesAfterEnoughWords) {
    // The index counts words from 1, so 10 puts the pause between w10 and w11.
    auto withPauseAfter = [](size_t index) {
        Transcript transcript;
        double at = 0;
        for (size_t i = 0; i < 20; ++i) {
            transcript.words.emplace_back("w" + std::to_string(i + 1), at, at + 0.27);
            // The word lasts 0.27 s, so a step of 2.27 leaves exactly 2 s of silence; the usual
            // step leaves 0.03 s.
            at += i + 1 == index ? 2.27 : 0.3;
        }
        return transcript;
    };
    const std::string all =
        "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20";
    // The same 2 s pause breaks nothing after 10 words but starts a paragraph after 15, so the
    // pause alone is not enough.
    EXPECT_EQ(withPauseAfter(10).plainText(), all);
    EXPECT_EQ(withPauseAfter(15).plainText(),
              "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15\n\nw16 w17 w18 w19 w20");
}

TEST(Transcript, TimestampedTextLeadsEachSentenceWithItsStart) {
    // 3723 s is 1 h, 2 min and 3 s, and 3730 s falls 7 s later. Both parts keep absolute times, so
    // their words can simply be appended in order.
    Transcript transcript = spoken("First line here.", 3723);
    const Transcript later = spoken("And one more.", 3730);
    transcript.words.insert(transcript.words.end(), later.words.begin(), later.words.end());
    EXPECT_EQ(transcript.timestampedText(), "[1:02:03] First line here.\n[1:02:10] And one more.");
    // Below an hour the hours are left out, and text without a closing mark still gets its own
    // line.
    EXPECT_EQ(spoken("short").timestampedText(), "[0:00] short");
}

TEST(Transcript, SentencesAllowLongerLinesAndPauses) {
    // 1.2 s pauses split subtitle lines but not sentences.
    const Transcript transcript{{{"one", 0, 0.3}, {"two", 1.5, 1.8}, {"three.", 3.0, 3.3}}, 4};
    EXPECT_EQ(transcript.cues().size(), 3u);
    EXPECT_EQ(texts(transcript.sentences()), std::vector<std::string>{"one two three."});
}

TEST(Transcript, WordsAndCuesCompareAndHashEveryField) {
    const Word plain("hi", 0, 1);
    Word marked = plain;
    marked.secondary = true;
    Word withEmoji = plain;
    withEmoji.emoji = "\U0001F44B";
    // The fourth word equals the first and must collapse into it, which needs equal words to have
    // equal hashes. A changed flag or emoji keeps a word apart, leaving 3.
    const std::unordered_set<Word> words = {plain, marked, withEmoji, Word("hi", 0, 1)};
    EXPECT_EQ(words.size(), 3u);
    // The last cue repeats the first. The others differ from it in the text given or in a field of
    // their word, so a cue's comparison has to reach into its words.
    const std::unordered_set<Cue> cues = {Cue(0, 1, {plain}), Cue(0, 1, {plain}, "hola"),
                                          Cue(0, 1, {marked}), Cue(0, 1, {plain})};
    EXPECT_EQ(cues.size(), 3u);
}

struct SpreadCase {
    const char* name;
    std::string text;
    double start;
    double end;
    int wordsPerCue;
    std::vector<std::vector<std::string>> cues; // words of each cue
};

TEST(TimedCues, SpreadsWordsByTheirLength) {
    // Each word weighs its characters plus one: 3 for "ab" and 6 for "abcde". The 9 s are shared
    // in that proportion, giving 0 to 3 and 3 to 9.
    const std::vector<Cue> cues = timedCues("ab abcde", 0, 9);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "ab abcde");
    ASSERT_EQ(cues[0].words.size(), 2u);
    EXPECT_DOUBLE_EQ(cues[0].words[0].start, 0);
    EXPECT_DOUBLE_EQ(cues[0].words[0].end, 3);
    EXPECT_DOUBLE_EQ(cues[0].words[1].start, 3);
    EXPECT_DOUBLE_EQ(cues[0].words[1].end, 9);
    EXPECT_DOUBLE_EQ(cues[0].start, 0);
    EXPECT_DOUBLE_EQ(cues[0].end, 9);

    // Accented letters and emoji count once each: "é😀" weighs 3 like "ab".
    const std::vector<Cue> seen = timedCues("\u00e9\U0001F600 ab", 0, 6);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].words[0].end, 3);
}

TEST(TimedCues, SplitsAtSpacesAndLineFeedsIntoRuns) {
    // Spans that are empty, reversed or not a number give no cues. Every ordinary comparison with
    // NaN is false, so a check for end <= start alone would let that case through. A tab does not
    // separate words, so "c\td" stays one.
    const std::vector<SpreadCase> cases = {
        {"empty", "", 0, 1, 4, {}},
        {"blank", "  \n ", 0, 1, 4, {}},
        {"no time", "a b", 2, 2, 4, {}},
        {"reversed", "a b", 3, 2, 4, {}},
        {"not a number", "a b", 0, std::nan(""), 4, {}},
        {"spaces, line feeds and a tab", "a  b\nc\td", 0, 1, 4, {{"a", "b", "c\td"}}},
        {"nine words by four",
         "1 2 3 4 5 6 7 8 9",
         0,
         9,
         4,
         {{"1", "2", "3", "4"}, {"5", "6", "7", "8"}, {"9"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Cue> cues = timedCues(c.text, c.start, c.end, c.wordsPerCue);
        std::vector<std::vector<std::string>> words;
        for (const Cue& cue : cues) {
            words.emplace_back();
            for (const Word& word : cue.words) {
                words.back().push_back(word.text);
            }
        }
        EXPECT_EQ(words, c.cues);
        // Guards back(), which must not be called on an empty list. The last cue has to reach the
        // end of the span, with a small tolerance for rounding in the summed shares.
        if (!cues.empty()) {
            EXPECT_NEAR(cues.back().end, c.end, 1e-9);
        }
    }
}

} // namespace
} // namespace kestrova
