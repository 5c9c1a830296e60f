/*
 * Checks how an edit plan is built from speech ranges, a word-timed transcript and, where one is
 * set, an AI writer's answer. Helpers turn plain text into words at computed times, so expected
 * cuts can be worked out by hand from 0.3 s words and 0.1 s gaps. Most tests go through `plan`,
 * which hands ready-made pauses and a transcript to `planWithWords` and collects the status texts;
 * others call a single step, such as `pauseCuts` or `removalOrder`, directly. The writer is chosen
 * in process-wide settings, so a test holds a `Writer` object for as long as its choice must last.
 */
#include "pipelines/EditPlan.h"

#include "core/KestrovaError.h"
#include "core/Settings.h"

#include "FakeClaude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kestrova {
namespace {

using pipelines::EditCut;
using pipelines::EditPlan;
using pipelines::EditSettings;
using Kind = EditCut::Kind;

// What a cut should look like, in the order the tables brace it. `enabled` has no field here
// because `expectCuts` wants it true for each cut: a new plan starts with its cuts switched on.
struct Expected {
    Kind kind;
    double lower;
    double upper;
    std::string text;
};

// Compares in order, so a plan with the right cuts in the wrong sequence fails too. Times get a
// tolerance because they come from repeated additions such as 1 + 0.3 + 0.1.
void expectCuts(const std::vector<EditCut>& cuts, const std::vector<Expected>& expected) {
    // Must stop here on a mismatch, since the loop indexes both lists by the same `i`. It leaves
    // only this helper; the calling test carries on with its next check.
    ASSERT_EQ(cuts.size(), expected.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cuts[i].kind, expected[i].kind);
        EXPECT_NEAR(cuts[i].range.lower, expected[i].lower, 1e-9);
        EXPECT_NEAR(cuts[i].range.upper, expected[i].upper, 1e-9);
        EXPECT_EQ(cuts[i].text, expected[i].text);
        EXPECT_TRUE(cuts[i].enabled);
    }
}

// Words spoken one after another from `start`, each `each` seconds long with `gap` between.
std::vector<Word> spoken(const std::string& text, double start, double each = 0.3,
                         double gap = 0.1) {
    std::vector<Word> words;
    std::istringstream in(text);
    // Splits at blanks only, so punctuation stays on the word as it would in a transcript. With
    // the defaults word n (from 0) begins at start + 0.4 n: from 1, the third word runs from 1.8
    // to 2.1.
    for (std::string word; in >> word;) {
        words.emplace_back(word, start, start + each);
        start += each + gap;
    }
    return words;
}

// The duration is given separately and need not match the last word, which lets a case leave a
// long silence at the end.
Transcript transcriptOf(std::vector<Word> words, double duration) {
    Transcript transcript;
    transcript.words = std::move(words);
    transcript.duration = duration;
    return transcript;
}

// A finished plan together with the status texts reported while it was made, in the order they
// came.
struct Planned {
    EditPlan plan;
    std::vector<std::string> statuses;
};

// Pauses are passed in rather than found here: a transcript with long silences gets no pause cuts
// unless the caller supplies them. That keeps the word-based cases free of pauses.
Planned plan(const Transcript& transcript, const EditSettings& settings,
             std::vector<EditCut> pauses = {}) {
    Planned made;
    const auto reporter =
        Reporter::make([&](std::optional<double>, std::optional<std::string> text) {
            // A report may carry only a fraction, so the text is checked before it is read.
            if (text) {
                made.statuses.push_back(*text);
            }
        });
    made.plan = pipelines::planWithWords({transcript.duration, std::move(pauses)}, transcript,
                                         settings, *reporter);
    return made;
}

// Sentences 2 s apart in time, so each is one sentence of the transcript.
Transcript sentencesOf(const std::vector<std::string>& texts, double duration = 0) {
    std::vector<Word> words;
    double start = 0.5;
    for (const std::string& text : texts) {
        const std::vector<Word> more = spoken(text, start);
        words.insert(words.end(), more.begin(), more.end());
        // Reads the last word of the sentence just added, so no text in the list may be blank. The
        // new start is 2 s after that word ends.
        start = more.back().end + 2;
    }
    // A duration of 0 means "up to where the next sentence would start", which leaves 2 s of
    // silence after the last word.
    return transcriptOf(words, duration > 0 ? duration : start);
}

// Claude as the writer, answering every request with `answer` (none: the writer is off).
// The writer's location is looked up once per process, so every case shares one fake.
class Writer {
public:
    // Resets the shared fake first, so run counts and recorded prompts start afresh for each
    // object. The answer is wrapped as the `result` of a JSON reply. Without an answer the setting
    // becomes "apple", which these tests use as no writer at all.
    explicit Writer(std::optional<std::string> answer = std::nullopt) {
        fake().reset();
        if (answer) {
            Settings::setString(Settings::kClaudePath, fake().tool().string());
            Settings::setString(Settings::kAiWriter, "claude");
            fake().answer(nlohmann::json{{"result", *answer}}.dump());
        } else {
            Settings::setString(Settings::kAiWriter, "apple");
        }
    }
    // Turns the writer off rather than restoring the earlier setting. Two of these objects should
    // not overlap with the outer one still needed: the inner one's end would switch the writer off
    // for both.
    ~Writer() { Settings::setString(Settings::kAiWriter, "apple"); }
    static test::FakeClaude& fake() {
        static test::FakeClaude shared;
        return shared;
    }
};

EditSettings settings(const std::function<void(EditSettings&)>& change) {
    EditSettings made;
    change(made);
    return made;
}

EditSettings target(double seconds) {
    return settings([&](EditSettings& s) { s.targetLength = seconds; });
}

// Only the ends are trimmed: the apostrophe in "don't" and the dot in "a.b" stay, while a word of
// punctuation alone becomes empty. Curly quotes, the ellipsis and "Ä" take several bytes in UTF-8,
// so working byte by byte in ASCII would fail these cases.
TEST(EditPlanner, NormLowersAndTrimsPunctuationAndBlanksAtTheEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Um,", "um"},       {"UM", "um"}, {" “umm…” ", "umm"}, {"\tHello!\t", "hello"},
        {"don't", "don't"},  {"...", ""},  {"a.b", "a.b"},      {"(“, Wow ,”)", "wow"},
        {"Ärger!", "ärger"}, {"", ""},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(pipelines::norm(word), expected) << word;
    }
}

// Between stretches a cut leaves 0.2 s after the speech and 0.1 s before the next: silence from 1
// to 3 is cut from 1.2 to 2.9. The label gives the whole silence, 2.0 s, not the 1.7 s removed. At
// the end 0.15 s is left, and the limit there is 0.5 s whatever the minimum pause: 0.6 s is cut
// although the minimum is 0.7. Both limits are strict, so a silence of exactly that length stays.
TEST(EditPlanner, PausesLongerThanTheMinimumAreCutWithMargins) {
    using Ranges = std::vector<DSP::TimeRange>;
    const struct {
        const char* name;
        Ranges speech;
        double duration;
        double minPause;
        std::vector<Expected> cuts;
    } cases[] = {
        {"speech only", {{0, 5}}, 5, 0.7, {}},
        {"a silence of exactly the minimum", {{0, 1}, {1.5, 3}}, 3, 0.5, {}},
        {"at the start", {{2, 3}}, 3, 0.7, {{Kind::pause, 0, 1.9, "2.0 s of silence"}}},
        {"between stretches",
         {{0, 1}, {3, 4}},
         4,
         0.7,
         {{Kind::pause, 1.2, 2.9, "2.0 s of silence"}}},
        {"exactly 0.5 s at the end", {{0, 1}}, 1.5, 0.7, {}},
        {"0.6 s at the end", {{0, 1}}, 1.6, 0.7, {{Kind::pause, 1.15, 1.6, "0.6 s at the end"}}},
        {"no speech", {}, 2, 0.7, {{Kind::pause, 0.15, 2, "2.0 s at the end"}}},
        {"no speech, 0.5 s", {}, 0.5, 0.7, {}},
        // Too short for the margins: nothing is cut rather than a range that ends early.
        {"a gap under 0.3 s", {{0, 1}, {1.25, 2}}, 2, 0.2, {}},
        {"speech from 0.05 s", {{0.05, 2}}, 2, 0.02, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectCuts(pipelines::pauseCuts(c.speech, c.duration, c.minPause), c.cuts);
    }
}

TEST(EditPlanner, FillersRepeatsAndRetakesFromTheWords) {
    const Writer off;
    // The defaults, which have fillers and retakes switched on. Turning `retakes` off also stops
    // the repeated-word cuts, as the "so so" case shows.
    const EditSettings both;
    const struct {
        const char* name;
        std::vector<Word> words;
        EditSettings settings;
        std::vector<Expected> cuts;
    } cases[] = {
        {"fillers in any case and punctuation",
         spoken("Um, so UM ummm umm… right", 1),
         both,
         {{Kind::filler, 0.97, 1.33, "“Um,”"},
          {Kind::filler, 1.77, 2.13, "“UM”"},
          {Kind::filler, 2.57, 2.93, "“umm…”"}}},
        {"fillers off",
         spoken("Um, so", 1),
         settings([](EditSettings& s) { s.fillers = false; }),
         {}},
        {"the the, 0.5 s apart",
         {{"the", 1, 1.2}, {"the", 1.7, 1.9}, {"end.", 2.2, 2.5}},
         both,
         {{Kind::repeatWord, 0.98, 1.68, "“the the”"}}},
        {"the the, 0.6 s apart", {{"the", 1, 1.2}, {"the", 1.8, 2}}, both, {}},
        {"um um is no repeat",
         spoken("um um", 1),
         both,
         {{Kind::filler, 0.97, 1.33, "“um”"}, {Kind::filler, 1.37, 1.73, "“um”"}}},
        {"three words said again",
         spoken("so what we so what we do", 1),
         both,
         {{Kind::retake, 0.95, 2.15, "“so what we” (said again)"}}},
        {"two words said again", spoken("so what so what", 1), both, {}},
        {"retakes off",
         spoken("so so what we so what we do", 1),
         settings([](EditSettings& s) { s.retakes = false; }),
         {}},
        {"said again 12 s later",
         [] {
             // The second take begins 12 s after the first, with few words between, so this probes
             // the distance in time.
             std::vector<Word> words = spoken("so what we", 1);
             const std::vector<Word> again = spoken("so what we do", 13);
             words.insert(words.end(), again.begin(), again.end());
             return words;
         }(),
         both,
         {}},
        {"said again 40 words later",
         spoken(
             "so what we " +
                 [] {
                     // 37 words between put the second take 40 words after the first. At 0.15 s a
                     // word that is only 6 s, half the distance of the case above, so this probes
                     // the distance in words.
                     std::string filler;
                     for (int i = 0; i < 37; ++i) {
                         filler += "w" + std::to_string(i) + " ";
                     }
                     return filler;
                 }() +
                 "so what we",
             0, 0.1, 0.05),
         both,
         {}},
        {"a retake heard a little differently: compared by sound",
         spoken("the flour stall will be the flower stall will be there", 1),
         both,
         {{Kind::retake, 0.95, 2.95, "“the flour stall will be” (said again)"}}},
        // A cut never ends inside a word: margins stop at the words around it.
        {"a filler between touching words",
         {{"so", 1, 1.3}, {"um", 1.31, 1.6}, {"we", 1.6, 1.9}},
         both,
         {{Kind::filler, 1.3, 1.6, "“um”"}}},
        {"a repeat without a gap",
         {{"the", 1, 1.2}, {"the", 1.21, 1.4}, {"end.", 1.5, 1.8}},
         both,
         {{Kind::repeatWord, 0.98, 1.2, "“the the”"}}},
        {"a repeat and its retake",
         spoken("go go to the go to the shop", 1),
         both,
         {{Kind::repeatWord, 0.98, 1.38, "“go go”"},
          {Kind::retake, 1.35, 2.55, "“go to the” (said again)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript transcript = transcriptOf(c.words, 60);
        const Planned made = plan(transcript, c.settings);
        expectCuts(made.plan.cuts, c.cuts);
        // The plan keeps the sentences of the whole transcript, including those its cuts touch.
        EXPECT_EQ(made.plan.sentences, transcript.sentences(200));
    }
}

TEST(EditPlanner, CutsAreOrderedByStartAndKeepTheirStepOrderOnTies) {
    const Writer off;
    // A pause from 0 and a filler at the very start both start at 0.
    const Planned made = plan(transcriptOf({{"um", 0.01, 0.2}, {"hello", 2, 2.4}}, 3), {},
                              {EditCut({1, 1.9}, Kind::pause, "late pause"),
                               EditCut({0, 1.9}, Kind::pause, "first pause")});
    // The filler's margin would reach back to -0.02, so it stops at 0. The tie at 0 goes to the
    // pause because pauses come before the word cuts, although "first pause" was passed in second.
    // Overlapping cuts stay separate: the late pause lies wholly inside the first.
    expectCuts(made.plan.cuts, {{Kind::pause, 0, 1.9, "first pause"},
                                {Kind::filler, 0, 0.23, "“um”"},
                                {Kind::pause, 1, 1.9, "late pause"}});
}

TEST(EditPlanner, InfoCountsContentWordsPerSecond) {
    const Cue plain(0, 2, spoken("the cat sat down", 0));
    // Three words count, since "the" is a stop word. They are divided by the cue's own 2 s, not by
    // the 1.5 s its words take.
    EXPECT_DOUBLE_EQ(pipelines::info(plain), 3 / 2.0);
    // Stop words and fillers do not count; an empty word does; short sentences count 0.5 s.
    const Cue shortOne(1, 1.2, spoken("um the ... cat", 1));
    // "..." and "cat" count. The cue lasts 0.2 s, which is raised to 0.5 s, giving 4 a second
    // instead of 10.
    EXPECT_DOUBLE_EQ(pipelines::info(shortOne), 2 / 0.5);
}

std::vector<Cue> fiveSentences() {
    return sentencesOf({"Welcome to the show.", "Cats and dogs play with the ball.", "It is so.",
                        "Rockets launch satellites beyond our atmosphere today.",
                        "Thanks for watching."})
        .sentences(200);
}

// The writer counts sentences from 1 and the result from 0. Order of first mention is kept and
// repeats are dropped, so "3, 1, 3, 1, 3" gives {2, 0}. Numbers outside 1 to 5 are skipped,
// including one too long for an integer type, and digits are found inside prose.
TEST(EditPlanner, SentenceNumbersReadTheWritersAnswer) {
    const std::vector<Cue> sentences = fiveSentences();
    ASSERT_EQ(sentences.size(), 5u);
    const struct {
        const char* answer;
        std::vector<int> numbers;
    } cases[] = {
        {"3, 3", {2}},
        {"3, 1, 3, 1, 3", {2, 0}},
        {"none", {}},
        {"0, 6, 99999999999999999999999, 5", {4}},
        {"Sentences 2 and 4.", {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const Writer writer(c.answer);
        EXPECT_EQ(pipelines::sentenceNumbers(sentences, "Which?"), c.numbers);
        ASSERT_EQ(Writer::fake().runs(), 1);
        const std::string prompt = Writer::fake().input(1);
        // `rfind` from position 0 can match only at the very start, so this checks how the prompt
        // begins.
        EXPECT_EQ(prompt.rfind("Transcript sentences:\n[1] Welcome to the show.\n[2] Cats", 0), 0u)
            << prompt;
        EXPECT_NE(prompt.find("[5] Thanks for watching.\n\nWhich?\nAnswer with only the sentence "
                              "numbers, comma separated. Answer 'none' if nothing fits."),
                  std::string::npos)
            << prompt;
        const auto argv = Writer::fake().argv(1);
        EXPECT_EQ(argv.back(), "You are a precise video editor. Output only numbers.");
    }
    // A failing writer is an empty answer.
    const Writer failing("2");
    // Replaces the usable answer "2", which served only to switch the writer on, with an error
    // reply and a failing exit code.
    Writer::fake().answer("{\"type\":\"result\",\"is_error\":true,\"result\":\"Overloaded\"}");
    Writer::fake().exitCode(1);
    EXPECT_TRUE(pipelines::sentenceNumbers(sentences, "Which?").empty());
}

TEST(EditPlanner, RemovalOrderNeverNamesTheFirstOrLastSentence) {
    const std::vector<Cue> sentences = fiveSentences();
    // By info: "It is so." says least, then the longer sentences in their order.
    {
        const Writer off;
        // With the writer off, the order comes from `info` alone. Two sentences have no middle, so
        // nothing may be removed.
        EXPECT_EQ(pipelines::removalOrder(sentences, 10), (std::vector<int>{2, 1, 3}));
        EXPECT_TRUE(pipelines::removalOrder({sentences[0], sentences[1]}, 10).empty());
    }
    const struct {
        const char* answer;
        std::vector<int> order;
    } cases[] = {
        {"4, 1, 4, 5", {3, 2, 1}},
        {"1, 5", {2, 1, 3}},
        {"none", {2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const Writer writer(c.answer);
        // The writer's picks come first and the other middle sentences follow by `info`. For "4,
        // 1, 4, 5" the first and last sentences and the repeat are dropped, leaving index 3, then
        // 2 and 1 are added. An answer with nothing usable gives the plain `info` order. The
        // length is cut to whole seconds, 12.9 to 12.
        EXPECT_EQ(pipelines::removalOrder(sentences, 12.9), c.order);
        EXPECT_NE(Writer::fake().input(1).find(
                      "\n\nThe video must be about 12 seconds. List the sentences to cut, least "
                      "important first, never the first or the last, so the rest still makes "
                      "sense.\n"),
                  std::string::npos);
    }
}

TEST(EditPlanner, AnInstructionAsksTheWriterForSentencesToCut) {
    const Transcript talk = sentencesOf({"Welcome to the show.", "Cats and dogs play games.",
                                         "Prices start at ten dollars.", "Thanks for watching."});
    const EditSettings asked =
        settings([](EditSettings& s) { s.instruction = "  the part about pricing "; });
    {
        // A sentence named again and again is cut once, not once per mention.
        const Writer writer("3, 3, 3");
        const Planned made = plan(talk, asked);
        const Cue& third = made.plan.sentences[2];
        expectCuts(made.plan.cuts, {{Kind::asked, third.start - 0.05, third.end + 0.05,
                                     "“Prices start at ten dollars.…”"}});
        // The instruction reaches the prompt as typed, with its outer blanks, which is why there
        // are three spaces after the colon.
        EXPECT_NE(Writer::fake().input(1).find(
                      "\n\nWhich sentences should be removed to do this:   the part about pricing "
                      "\n"),
                  std::string::npos);
        EXPECT_EQ(made.statuses, std::vector<std::string>{"Reading your instruction…"});
    }
    // Without a writer the instruction is ignored without a word.
    const Writer off;
    const Planned without = plan(talk, asked);
    EXPECT_TRUE(without.plan.cuts.empty());
    EXPECT_TRUE(without.statuses.empty());
}

TEST(EditPlanner, ATargetDropsTheLeastSentencesThenTheEnd) {
    const Writer off;
    const Transcript talk = sentencesOf(
        {"Welcome to the show.", "Cats and dogs play with the ball.", "It is so.",
         "Rockets launch satellites beyond our atmosphere today.", "Thanks for watching."});
    const double duration = talk.duration;
    ASSERT_NEAR(duration, 19.6, 1e-9);
    const std::vector<Cue> sentences = talk.sentences(200);
    ASSERT_EQ(sentences.size(), 5u);

    // One sentence is enough: "It is so." says least and goes.
    const Planned one = plan(talk, target(18.6));
    // The sentence runs from 8.7 to 9.8 and loses 0.05 s more on each side, 1.2 s in all. That
    // brings 19.6 s to 18.4 s, under the target, so no other sentence goes.
    expectCuts(one.plan.cuts, {{Kind::shorten, 8.65, 9.85, "“It is so.…”"}});
    EXPECT_EQ(one.statuses, std::vector<std::string>{"Choosing what to keep for 18 s…"});

    // Far too long even without the three middle sentences (7.8 s over): the end goes too,
    // from the silence after a word that leaves the length nearest the target (4.1 s).
    const Planned all = plan(talk, target(5));
    // Sorted by start, so the cut of the end stands before two sentence cuts that lie inside it.
    // It starts 0.2 s after "ball." ends at 6.7, and its 12.7 s are shown as 12.
    expectCuts(all.plan.cuts, {{Kind::shorten, 3.95, 6.75, "“Cats and dogs play with the ball.…”"},
                               {Kind::shorten, 6.9, 19.6, "The last 12 s"},
                               {Kind::shorten, 8.65, 9.85, "“It is so.…”"},
                               {Kind::shorten, 11.75, 14.55,
                                "“Rockets launch satellites beyond our atmosphere today.…”"}});
    // 3.95 s before the first cut and 0.15 s between 6.75 and 6.9 remain. The cuts overlap, so
    // taking the sum of their lengths from 19.6 would leave only 0.1: `kept` must count shared
    // time once.
    EXPECT_NEAR(all.plan.kept(), 4.1, 1e-9);

    // Already short enough, or too few sentences: nothing to fit.
    EXPECT_TRUE(plan(talk, target(duration)).plan.cuts.empty());
    // Lasts 60 s so that the target of 5 s is far exceeded and only the number of sentences can
    // stop the cutting.
    const Transcript two = sentencesOf({"Welcome to the show.", "Thanks for watching."}, 60);
    EXPECT_TRUE(plan(two, target(5)).plan.cuts.empty());

    // A huge target is shown as the recording's length; one that is no number is refused.
    EXPECT_EQ(plan(talk, target(1e300)).statuses,
              std::vector<std::string>{"Choosing what to keep for 19 s…"});
    // NaN compares false with every number, so a check such as `target < duration` would quietly
    // pass over it; the planner must throw for it instead.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0}) {
        EXPECT_THROW(plan(talk, target(bad)), KestrovaError) << bad;
    }
}

// A talk with a speaker's usual pauses: fitted within a tenth of the target, every cut in a
// silence between words.
TEST(EditPlanner, ATargetLandsNearItAndCutsOnlyBetweenWords) {
    const Writer off;
    const std::vector<std::string> texts = {
        "Welcome back to the kitchen.",        "Today we cook a warm soup.",
        "First wash the carrots well.",        "Then cut them into small pieces.",
        "Put a large pot on the stove.",       "Add oil and wait a little.",
        "Onions go in first and cook slowly.", "Pour the water over everything.",
        "Salt it and let it simmer for long.", "Thanks for cooking with me today."};
    std::vector<Word> words;
    double start = 0.3;
    for (const std::string& text : texts) {
        // Words are only 0.05 s apart here, half the usual gap of these tests, so a margin has
        // little room before it runs into the next word.
        const std::vector<Word> more = spoken(text, start, 0.32, 0.05);
        words.insert(words.end(), more.begin(), more.end());
        start = more.back().end + 0.45;
    }
    const Transcript talk = transcriptOf(words, start);
    // The 61 words and their pauses last about 26.9 s, so each of these targets forces cuts. For
    // 14 s, anything kept from 12.6 to 15.4 s passes.
    for (const double wanted : {20.0, 14.0, 9.0}) {
        SCOPED_TRACE(wanted);
        const EditPlan made = plan(talk, target(wanted)).plan;
        EXPECT_NEAR(made.kept(), wanted, 0.1 * wanted);
        for (const EditCut& cut : made.cuts) {
            for (const Word& word : talk.words) {
                for (const double edge : {cut.range.lower, cut.range.upper}) {
                    // Strict on both sides: an edge exactly at a word's start or end is allowed,
                    // as when a margin stops at its neighbour.
                    EXPECT_FALSE(edge > word.start && edge < word.end)
                        << edge << " inside “" << word.text << "”";
                }
            }
        }
    }
}

} // namespace
} // namespace kestrova
