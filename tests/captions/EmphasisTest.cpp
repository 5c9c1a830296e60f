/*
 * Checks how one word per caption line is picked for emphasis and given an emoji, first by a local
 * score and then by the answers of a text writer. Cues built by line() go through Emphasis::mark,
 * and marked() reads back the result. fakeWriter plays the writer with a scripted queue of
 * answers, counts its calls and can throw, so the tests can tell a failed batch, which keeps the
 * heuristic's marks, from a cancellation, which ends the whole run.
 */
#include "captions/Emphasis.h"

#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova::captions {
namespace {

// Splits at whitespace only, so punctuation stays on its word, and gives each word 0.3 s with no
// gaps: four words make a cue from 0 to about 1.2 s.
Cue line(const std::string& text) {
    std::vector<Word> words;
    std::istringstream in(text);
    std::string piece;
    double t = 0;
    while (in >> piece) {
        words.emplace_back(piece, t, t + 0.3);
        t += 0.3;
    }
    return Cue(0, t, words);
}

// The marked word of a cue and its emoji ("" when none).
std::pair<std::string, std::string> marked(const Cue& cue) {
    // Stops at the first marked word, so a second mark would go unnoticed here; tests that care
    // count the marks themselves.
    for (const Word& word : cue.words) {
        if (word.emphasis) {
            return {word.text, word.emoji.value_or("")};
        }
    }
    return {"", ""};
}

TEST(Emphasis, Scores) {
    struct Case {
        const char* word;
        int index;
        double score;
    };
    // The expected values fit 0.3 per letter: seventh is 7 × 0.3 = 2.1, and money is 1.5 plus 2.5
    // as a strong word. A capital adds 1.0 only after the first position, where it is not just the
    // start of a line: Later scores 2.5 at index 2 but 1.5 at index 0.
    for (const Case c :
         {Case{"money", 1, 4.0}, Case{"ok", 2, 0}, Case{"the", 1, 0}, Case{"seventh", 1, 2.1},
          Case{"ninetynin", 1, 2.7}, Case{"123", 1, 6.4}, Case{"7", 1, 5.8}, Case{"Later", 2, 2.5},
          Case{"Later", 0, 1.5}, Case{"wow!", 1, 4.9}, Case{"Think", 2, 0}}) {
        SCOPED_TRACE(c.word);
        EXPECT_NEAR(Emphasis::score(Word(c.word, 0, 1), c.index), c.score, 1e-9);
    }
}

TEST(Emphasis, EmojiPicks) {
    struct Case {
        const char* word;
        const char* emoji; // "" for none
    };
    // Picks fit a match on the start of a word, so card and career share the car and topic gets
    // the sign for top. Case and punctuation do not matter, as Money! shows.
    for (const Case c :
         {Case{"growth", "📈"}, Case{"startup", "🚀"}, Case{"topic", "🔝"}, Case{"card", "🚗"},
          Case{"career", "🚗"}, Case{"aim", "🤖"}, Case{"winner", "🏆"}, Case{"running", ""},
          Case{"Money!", "💰"}, Case{"love", "❤️"}, Case{"42", "🔢"}, Case{"table", ""}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Emphasis::emoji(c.word).value_or(""), c.emoji);
    }
    EXPECT_TRUE(Emphasis::isEmoji("🔥"));
    EXPECT_TRUE(Emphasis::isEmoji("❤️"));
    // Unicode gives #, © and the digits the Emoji property too, so testing that property alone
    // would wrongly accept them.
    EXPECT_FALSE(Emphasis::isEmoji("#"));
    EXPECT_FALSE(Emphasis::isEmoji("©"));
    EXPECT_FALSE(Emphasis::isEmoji("7"));
    EXPECT_FALSE(Emphasis::isEmoji("a"));
}

Emphasis::Writer fakeWriter(std::vector<std::string> answers, int* calls,
                            std::vector<std::string>* prompts = nullptr) {
    // The callback may be copied, and copies must draw from one queue, hence the shared pointer.
    // The calls and prompts pointers are borrowed and must outlive the writer.
    auto queue = std::make_shared<std::vector<std::string>>(std::move(answers));
    return {[] { return true; },
            [queue, calls, prompts](const std::string& prompt, const std::string&, double) {
                // Counted before any throw, so failed and cancelled calls are included.
                ++*calls;
                if (prompts) {
                    prompts->push_back(prompt);
                }
                const std::string answer = queue->empty() ? "" : queue->front();
                if (!queue->empty()) {
                    queue->erase(queue->begin());
                }
                if (answer == "fail") {
                    throw KestrovaError("The writer failed.");
                }
                if (answer == "cancel") {
                    throw Cancelled();
                }
                return answer;
            }};
}

TEST(Emphasis, HeuristicMarksOneWordPerLine) {
    int calls = 0;
    const auto cues = Emphasis::mark({line("the money is here"), line("it is ok"),
                                      line("extraordinary things"), line("seventh heaven")},
                                     Emphasis::Picker::Heuristic, fakeWriter({}, &calls));
    EXPECT_EQ(marked(cues[0]), (std::pair<std::string, std::string>{"money", "💰"}));
    EXPECT_EQ(marked(cues[1]).first, "");
    EXPECT_EQ(marked(cues[2]), (std::pair<std::string, std::string>{"extraordinary", ""}));
    // The best word here, seventh, scores 2.1 and still stays unmarked: a line needs a strong
    // word, not merely a positive score.
    EXPECT_EQ(marked(cues[3]).first, "");
    // Equal best scores: the earlier word.
    EXPECT_EQ(marked(Emphasis::mark({line("money cash")}, Emphasis::Picker::Heuristic,
                                    fakeWriter({}, &calls))[0])
                  .first,
              "money");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Emphasis::mark({}, Emphasis::Picker::Writer, fakeWriter({}, &calls)).empty());
    EXPECT_EQ(calls, 0);
}

TEST(Emphasis, AnswersOfTheWriterReplaceTheHeuristic) {
    const std::vector<Cue> cues{line("the money is here"), line("big fire"),
                                line("save Money! now"), line("nothing here")};
    struct Case {
        const char* answer;
        std::pair<std::string, std::string> third;
    };
    // Answer lines read number | word | emoji, with numbers starting at 1, so 3 means cues[2]. The
    // cue's own spelling is kept, a run of emoji is cut to two, and an unusable or missing emoji
    // is replaced by the local pick. When two lines name the same cue the last wins, without
    // inheriting the earlier emoji. Unknown words and numbers out of range leave the heuristic's
    // mark.
    for (const Case& c :
         {Case{"[3] | Money | 💰", {"Money!", "💰"}}, Case{"3 | money | 🔥🔥🔥", {"Money!", "🔥🔥"}},
          Case{"3 | money | fire", {"Money!", "💰"}}, Case{"3 | money", {"Money!", "💰"}},
          Case{"3 | now | ⏰\n3 | save", {"save", ""}}, Case{"3 | absent | 💰", {"Money!", "💰"}},
          Case{"garbage\n31 | money | 💰\n | 3", {"Money!", "💰"}}}) {
        SCOPED_TRACE(c.answer);
        int calls = 0;
        const auto out =
            Emphasis::mark(cues, Emphasis::Picker::Writer, fakeWriter({c.answer}, &calls));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(marked(out[2]), c.third);
        // Cues the writer skipped keep the heuristic's mark.
        EXPECT_EQ(marked(out[0]).first, "money");
        // Moving the mark from Money! to save must also clear the old one.
        int count = 0;
        for (const Word& word : out[2].words) {
            count += word.emphasis ? 1 : 0;
        }
        EXPECT_EQ(count, 1);
    }
}

TEST(Emphasis, BatchesOfThirtyAndFailures) {
    std::vector<Cue> cues;
    // 61 cues make batches of 30, 30 and 1, hence three calls. Numbering runs on across batches,
    // so the second prompt starts at [31] and the answer for 31 lands in out[30].
    for (int i = 0; i < 61; ++i) {
        cues.push_back(line("plain words"));
    }
    int calls = 0;
    std::vector<std::string> prompts;
    const auto out =
        Emphasis::mark(cues, Emphasis::Picker::Writer,
                       fakeWriter({"fail", "31 | plain | 🔥", "61 | words"}, &calls, &prompts));
    ASSERT_EQ(calls, 3);
    EXPECT_NE(prompts[1].find("[31] plain words"), std::string::npos);
    EXPECT_EQ(prompts[0].rfind("Caption lines from a short video:\n[1] plain words", 0), 0u);
    EXPECT_EQ(marked(out[30]), (std::pair<std::string, std::string>{"plain", "🔥"}));
    EXPECT_EQ(marked(out[60]).first, "words");
    EXPECT_EQ(marked(out[0]).first, ""); // the failed batch keeps the heuristic: no strong word
}

TEST(Emphasis, CancellationEndsTheMarking) {
    int calls = 0;
    // Forty cues would need two batches; the single call shows that the second was never sent.
    std::vector<Cue> cues(40, line("plain words"));
    EXPECT_THROW(
        Emphasis::mark(cues, Emphasis::Picker::Writer, fakeWriter({"cancel", "1 | plain"}, &calls)),
        Cancelled);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kestrova::captions
