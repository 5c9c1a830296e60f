#include "pipelines/ClipPicks.h"

#include "FakeClaude.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

using pipelines::Clip;

// One sentence of the transcript: a single timed "word" holding the whole text.
struct Said {
    std::string text;
    double start;
    double end;
};

// Sentences stand apart when the gap before each is over the sentence cutter's 1.4 s.
Transcript picksTranscript(const std::vector<Said>& said, double duration) {
    Transcript transcript;
    transcript.duration = duration;
    for (const Said& s : said) {
        transcript.words.emplace_back(s.text, s.start, s.end);
    }
    return transcript;
}

// `count` words "w w w …" ending with a full stop.
std::string countedWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i > 0 ? " w" : "w";
    }
    return text + ".";
}

std::vector<SecondsRange> rangesOf(const std::vector<Clip>& clips) {
    std::vector<SecondsRange> ranges;
    for (const Clip& clip : clips) {
        ranges.push_back(clip.range);
    }
    return ranges;
}

TEST(ClipPicks, ScoreAddsRateQuestionsExclamationsHookWordsAndALengthPenalty) {
    struct Case {
        std::string name;
        std::vector<Cue> sentences;
        double target;
        double score;
    };
    const auto cue = [](double start, double end, std::string text) {
        return Cue(start, end, {}, std::move(text));
    };
    for (const Case& c : {
             // 6 words in 10 s; "why", "you", "never" in the opening sentence.
             Case{"hook words", {cue(0, 10, "Why you should never do this")}, 10, 0.6 + 0.75},
             // Substrings count: "how" in "show", "you" in "your", each once.
             Case{"substrings", {cue(0, 10, "Show your show your")}, 10, 0.4 + 0.5},
             // The rate's divisor is never below 1.
             Case{"short window", {cue(0, 0.5, "a b c")}, 0.5, 3},
             Case{"question first",
                  {cue(0, 4, "What now? Really?"), cue(4, 10, "Yes.")},
                  10,
                  0.4 + 0.6},
             Case{"question second", {cue(0, 4, "Plain one."), cue(4, 10, "What now?")}, 10, 0.4},
             Case{"exclamations", {cue(0, 10, "Go! Go! Go!")}, 10, 0.3 + 0.45},
             // Spaces only part words; runs of them make no empty words.
             Case{"spaces", {cue(0, 10, "a  b\tc")}, 10, 0.2},
             Case{"one and a half times", {cue(0, 15, "one two")}, 10, 2.0 / 15 - 0.4},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pipelines::clipScore(c.sentences, 0, c.sentences.size() - 1, c.target), c.score,
                    1e-9);
    }
}

TEST(ClipPicks, CandidatesAreScoredWindowsOfWholeSentencesThatDoNotOverlap) {
    struct Case {
        std::string name;
        std::vector<Said> said;
        double duration;
        double target;
        int count;
        std::vector<SecondsRange> ranges;
    };
    for (const Case& c : {
             Case{"nothing said", {}, 10, 10, 1, {}},
             // Padded 0.15 s before and 0.3 s after, within the recording.
             Case{"clamped to the recording", {{countedWords(10), 0.1, 9.9}}, 10, 10, 1, {{0, 10}}},
             // Shorter than the target: 0.8 × the duration still qualifies.
             Case{"short video", {{countedWords(5), 1, 9}}, 10, 30, 1, {{0.85, 9.3}}},
             // One sentence longer than 1.25 × target is a candidate on its own, and nothing
             // longer starts with it.
             Case{"long sentence",
                  {{countedWords(10), 0, 14}, {countedWords(10), 16, 18}},
                  18,
                  10,
                  1,
                  {{0, 14.3}}},
             // Every window overlaps every other: the single best, whatever the count. (Sentences
             // over 100 characters end their line at the full stop even without a pause.)
             Case{"all overlapping",
                  {{countedWords(60), 0, 2},
                   {countedWords(60), 2, 4},
                   {countedWords(60), 4, 6},
                   {countedWords(60), 6, 8},
                   {countedWords(60), 8, 10},
                   {countedWords(60), 10, 12}},
                  12,
                  12,
                  3,
                  {{0, 12}}},
             // The greedy choice keeps the dense B + C and A; A, B and C fit side by side.
             Case{"best set of three",
                  {{countedWords(20), 0, 10},
                   {countedWords(30), 11.5, 21.5},
                   {countedWords(30), 23, 33}},
                  33,
                  20,
                  3,
                  {{22.85, 33}, {11.35, 21.8}, {0, 10.3}}},
             Case{"greedy is enough",
                  {{countedWords(20), 0, 10},
                   {countedWords(30), 11.5, 21.5},
                   {countedWords(30), 23, 33}},
                  33,
                  20,
                  2,
                  {{11.35, 33}, {0, 10.3}}},
         }) {
        SCOPED_TRACE(c.name);
        const auto clips =
            pipelines::candidateClips(picksTranscript(c.said, c.duration), c.target, c.count);
        const auto ranges = rangesOf(clips);
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_NEAR(ranges[i].lower, c.ranges[i].lower, 1e-9) << i;
            EXPECT_NEAR(ranges[i].upper, c.ranges[i].upper, 1e-9) << i;
        }
        for (const Clip& clip : clips) {
            EXPECT_FALSE(clip.hook.has_value());
        }
    }
}

TEST(ClipPicks, SpeechTimedPastTheEndOfTheSoundGivesNoInvertedRange) {
    // The second sentence starts 2 s after the sound ends.
    const auto clips = pipelines::candidateClips(
        picksTranscript({{countedWords(12), 0, 8}, {countedWords(12), 12, 14}}, 10), 4, 3);
    ASSERT_FALSE(clips.empty());
    for (const Clip& clip : clips) {
        EXPECT_LT(clip.range.lower, clip.range.upper) << clip.text;
        EXPECT_LE(clip.range.upper, 10);
    }
}

std::vector<Clip> pool(int size) {
    std::vector<Clip> clips;
    for (int i = 0; i < size; ++i) {
        clips.push_back({.range = {i * 10.0, i * 10.0 + 5},
                         .text = "clip " + std::to_string(i + 1),
                         .score = 20.0 - i,
                         .hook = std::nullopt});
    }
    return clips;
}

TEST(ClipPicks, TheWritersAnswerIsReadLineByLine) {
    struct Case {
        std::string answer;
        int count;
        std::vector<std::pair<int, std::string>> picks; // clip number, hook ("" none)
    };
    for (const Case& c : {
             Case{"2 | \"Big hook\"\n2 | Again", 2, {{2, "Big hook"}, {1, ""}}},
             Case{"3. | **Starred**\n[4] |  tabbed\t\nExcerpt 1 | one | two",
                  3,
                  {{3, "Starred"}, {4, "tabbed"}, {1, "one | two"}}},
             // Out of the pool, empty parts and lines without a bar are skipped.
             Case{"12 | Hook\n0 | Zero\n| lonely\n5 |\nno bar\nx | letters", 2, {{1, ""}, {2, ""}}},
             Case{"", 3, {{1, ""}, {2, ""}, {3, ""}}},
             // More valid lines than wanted: the first ones.
             Case{"5 | a\r\n6 | b\n7 | c", 2, {{5, "a"}, {6, "b"}}},
             Case{"5 | a", 0, {}},
         }) {
        SCOPED_TRACE(c.answer);
        const auto picked = pipelines::readPicks(c.answer, pool(10), c.count);
        ASSERT_EQ(picked.size(), c.picks.size());
        for (size_t i = 0; i < picked.size(); ++i) {
            EXPECT_EQ(picked[i].text, "clip " + std::to_string(c.picks[i].first)) << i;
            EXPECT_EQ(picked[i].hook.value_or(""), c.picks[i].second) << i;
        }
    }
}

TEST(ClipPicks, TheWriterSeesTheTenBestAndFailuresKeepTheRanking) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    fake.answer(nlohmann::json{{"result", "12 | Too far\n3 | \"Stop scrolling\""}}.dump());

    const auto picked = pipelines::pickWithAI(pool(15), 2);
    ASSERT_EQ(fake.runs(), 1);
    std::string asked = fake.input(1);
    for (const std::string& argument : fake.argv(1)) {
        asked += argument + " ";
    }
    EXPECT_NE(asked.find("Here are numbered excerpts from a video transcript:\n\n[1] clip 1\n\n[2] "
                         "clip 2"),
              std::string::npos)
        << asked;
    EXPECT_NE(asked.find("[10] clip 10\n\nPick the 2 excerpts"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("[11]"), std::string::npos);
    EXPECT_NE(asked.find("Answer with exactly 2 lines in the form: number | hook"),
              std::string::npos);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].text, "clip 3");
    EXPECT_EQ(picked[0].hook, "Stop scrolling");
    EXPECT_DOUBLE_EQ(picked[0].score, 18);
    EXPECT_EQ(picked[1].text, "clip 1");
    EXPECT_FALSE(picked[1].hook);

    // A failed request, an empty list and no writer: the ranking as it was.
    fake.reset();
    fake.exitCode(1);
    EXPECT_EQ(rangesOf(pipelines::pickWithAI(pool(4), 3)), rangesOf(pool(3)));
    EXPECT_TRUE(pipelines::pickWithAI({}, 3).empty());
    Settings::setString(Settings::kAiWriter, "apple");
    EXPECT_EQ(rangesOf(pipelines::pickWithAI(pool(4), 3)), rangesOf(pool(3)));
    EXPECT_EQ(fake.runs(), 1);
}

} // namespace
} // namespace kestrova
