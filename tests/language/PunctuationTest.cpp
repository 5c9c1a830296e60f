/*
 * Feeds timed words to the punctuation restorer and compares the text it writes. A small notation
 * sets the pause after each word, because pauses, together with the words around them, decide
 * where marks go. The tests also check that times and other fields pass through, that text already
 * written comes back unchanged, and that the pause taken for a sentence end follows the speaker.
 */
#include "language/Punctuation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Words from "text pause text pause …": each word lasts 0.25 s and is followed by the pause
// in seconds written after it ("-" for 0.05 s).
std::vector<Word> spokenWords(const std::string& script) {
    std::istringstream in(script);
    std::vector<Word> words;
    std::string text;
    std::string pause;
    double at = 1;
    while (in >> text) {
        in >> pause;
        words.emplace_back(text, at, at + 0.25);
        // For "we - went 0.8 it -" the words start at 1, 1.3 and 2.35 s: "went" ends at 1.55 and
        // the pause follows.
        at += 0.25 + (pause == "-" || pause.empty() ? 0.05 : std::stod(pause));
    }
    return words;
}

std::string joined(const std::vector<Word>& words) {
    std::string text;
    for (const Word& word : words) {
        // An empty word still adds its space, which shows up as two spaces in a row.
        text += (text.empty() ? "" : " ") + word.text;
    }
    return text;
}

TEST(Punctuation, WritesSentencesClausesCapitalsAndTitles) {
    struct Case {
        const char* script;
        const char* language;
        const char* written;
    };
    for (const Case& c : {
             Case{"the - mr - john - dashwood - had - then - leisure -", "en-US",
                  "The Mr. john dashwood had then leisure."},
             Case{"we - went - home 0.8 it - rained -", "en-US", "We went home. It rained."},
             Case{"yes 0.4 i - think - so -", "en-US", "Yes, I think so."},
             Case{"i'm - sure - i've - seen - it -", "en-US", "I'm sure I've seen it."},
             // A pause after a title or a weak word is a hesitation, not an end.
             Case{"dr 1.0 smith - came - to 1.0 the 0.6 house -", "en-US",
                  "Dr. smith came to the house."},
             // Pauses just under each threshold leave the word alone.
             Case{"one 0.54 two 0.29 three -", "en-US", "One, two three."},
             // Marks a recogniser already wrote stay, and set the capitals.
             Case{"Hello, - world! - fine -", "en-US", "Hello, world! Fine."},
             // Other languages: sentences and capitals only.
             Case{"je - suis - là 0.7 i - mr -", "fr-FR", "Je suis là. I mr."},
             Case{"école 0.7 été -", "fr", "École. Été."},
         }) {
        SCOPED_TRACE(c.script);
        const std::vector<Word> words = spokenWords(c.script);
        const std::vector<Word> written = Punctuation::restored(words, c.language);
        EXPECT_EQ(joined(written), c.written);
        // Marks join the text of a word and add no word, so the lists match index by index and the
        // times must be exactly equal.
        ASSERT_EQ(written.size(), words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(written[i].start, words[i].start);
            EXPECT_EQ(written[i].end, words[i].end);
        }
        // Written text comes back as it is.
        EXPECT_EQ(Punctuation::restored(written, c.language), written);
    }
    EXPECT_TRUE(Punctuation::restored({}, "en-US").empty());
}

TEST(Punctuation, SentenceEndsFollowTheSpeakersOwnRhythm) {
    struct Case {
        const char* name;
        const char* script;
        const char* written;
    };
    // The 0.4 s that gave only a comma in the test above ends sentences for the quick speaker,
    // whose long pauses all lie between 0.35 and 0.45 s. The slow speaker's ends lie at 1.5 to 1.7
    // s, so 0.6 s is a comma there. In the short cases the words tip the balance: 0.45 s before
    // "so" is an end, 0.6 s before "of" is not.
    for (const Case& c : {
             Case{"a quick speaker's short pauses still end sentences",
                  "we - went - home 0.4 it - rained - all - day 0.35 then - we - ate 0.4 "
                  "you - slept - well 0.45 he - read - books 0.4 she - wrote - notes 0.35 "
                  "i - sang - songs -",
                  "We went home. It rained all day. Then we ate. You slept well. He read books. "
                  "She wrote notes. I sang songs."},
             Case{"a slow speaker's clause pauses are not sentence ends",
                  "we - went - home 0.6 with - bags 1.6 it - rained - all - day 1.5 "
                  "then - we - ate 0.6 in - the - hall 1.7 you - slept - well 1.6 "
                  "he - read - books 1.5 she - wrote - notes -",
                  "We went home, with bags. It rained all day. Then we ate, in the hall. You "
                  "slept well. He read books. She wrote notes."},
             // Without enough pauses to learn from: the words on each side decide near the
             // usual pause.
             Case{"a sentence often opens with so", "it - was - late 0.45 so - we - left -",
                  "It was late. So we left."},
             Case{"of carries the sentence on", "a - cup 0.6 of - tea -", "A cup, of tea."},
             Case{"one word is rarely a sentence", "yes 0.6 i - think - so -", "Yes, I think so."},
             Case{"a filled pause ends no sentence", "it - was - late 0.3 um 0.8 we - left -",
                  "It was late, um, we left."},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joined(Punctuation::restored(spokenWords(c.script), "en-US")), c.written);
    }
}

TEST(Punctuation, KeepsEveryOtherFieldAndSkipsEmptyWords) {
    std::vector<Word> words = spokenWords("big 0.8 news -");
    words[0].emphasis = true;
    words[1].emoji = "📰";
    // Sits inside the pause, as "big" ends at 1.25 s and "news" starts at 2.05 s. The insert moves
    // "news" and its emoji to index 2.
    words.insert(words.begin() + 1, Word("", 1.3, 1.3));
    const std::vector<Word> written = Punctuation::restored(words, "en-US");
    // The full stop and the capital reach across the empty word, which gets no mark itself.
    EXPECT_EQ(joined(written), "Big.  News.");
    EXPECT_TRUE(written[0].emphasis);
    EXPECT_EQ(written[2].emoji, "📰");
}

} // namespace
} // namespace kestrova
