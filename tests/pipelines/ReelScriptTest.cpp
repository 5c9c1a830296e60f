#include "pipelines/ReelScript.h"
#include "pipelines/AIPipelines.h"

#include "FakeClaude.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

using pipelines::reelScript;

// "S<n> word word … ." with `words` words in all; the number keeps every key apart.
std::string sentence(int n, int words) {
    std::string text = "S" + std::to_string(n);
    for (int i = 1; i < words; ++i) {
        text += " word";
    }
    return text + ".";
}

// Sentences numbered from `first`, each of `words` words, joined by spaces.
std::string paragraph(int first, int count, int words) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        text += (text.empty() ? "" : " ") + sentence(n, words);
    }
    return text;
}

// sentence() in other letter case and punctuation: the same key.
std::string shouted(int n, int words) {
    // Capitalised, so the sentence splitter sees a new sentence.
    std::string text = "S" + std::to_string(n);
    for (int i = 1; i < words; ++i) {
        text += i == 1 ? " WORD" : " wOrD,";
    }
    return text + "!";
}

int words(const std::string& text) {
    int count = 0;
    bool inWord = false;
    for (const char c : text) {
        count += c != ' ' && !inWord;
        inWord = c != ' ';
    }
    return count;
}

// A fake `claude` chosen as the writer; answers are set per run.
struct ScriptClaudeWriting {
    test::FakeClaude fake;
    ScriptClaudeWriting() {
        Settings::setString(Settings::kClaudePath, fake.tool().string());
        Settings::setString(Settings::kAiWriter, "claude");
    }
    void answer(const std::string& text, int n = 0) {
        fake.answer(nlohmann::json{{"result", text}}.dump(), n);
    }
};

// An on-device model that is there and answers every prompt with `answer`.
class OnDeviceModel final : public LLM::OnDeviceModel {
public:
    std::string answer;
    std::vector<std::string> prompts;
    Availability availability() const override { return Availability::Available; }
    std::string respond(const std::string& prompt, const std::string&, double,
                        Guardrails) override {
        prompts.push_back(prompt);
        return answer;
    }
};

using test::refusal;

TEST(ReelScript, WordBudgetAndTheFirstPrompt) {
    struct Case {
        int seconds;
        int64_t budget;
        std::string asked; // how the first prompt states the length
    };
    ScriptClaudeWriting writer;
    for (const Case& c : {
             Case{30, 72, "about 72 words long (roughly 6 sentences) so it fills 30 seconds"},
             Case{15, 35, "about 35 words long (roughly 5 sentences) so it fills 15 seconds"},
             Case{60, 147, "about 147 words long (roughly 12 sentences) so it fills 60 seconds"},
             Case{2, 2, "about 2 words long (roughly 5 sentences)"},
         }) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(pipelines::reelWordBudget(c.seconds), c.budget);
        writer.fake.reset();
        writer.answer(paragraph(1, 1, int(c.budget)));
        reelScript("Tea", "Top 5 list", c.seconds, "en");
        ASSERT_EQ(writer.fake.runs(), 1);
        const std::string prompt = writer.fake.input(1);
        EXPECT_EQ(prompt.rfind("Write a top 5 list script for a " + std::to_string(c.seconds) +
                                   "-second vertical video (Reel/Short) about: Tea\n",
                               0),
                  0u)
            << prompt;
        EXPECT_NE(prompt.find(c.asked), std::string::npos) << prompt;
    }
    // A Reel of a second or less has room for no words: refused before any request.
    for (const int seconds : {1, 0, -30}) {
        SCOPED_TRACE(seconds);
        writer.fake.reset();
        EXPECT_EQ(refusal([&] { reelScript("Tea", "Funny", seconds); }),
                  "A Reel needs to be at least 2 seconds long.");
        EXPECT_EQ(writer.fake.runs(), 0);
    }
}

TEST(ReelScript, SentenceKeyIgnoresCaseSpacingAndPunctuation) {
    using pipelines::sentenceKey;
    EXPECT_EQ(sentenceKey("Don't stop!"), sentenceKey("dont STOP"));
    EXPECT_EQ(sentenceKey("Don't stop!"), "dontstop");
    EXPECT_EQ(sentenceKey(" ?!… — \"\" "), "");
    EXPECT_EQ(sentenceKey("Ça VA, très bien: 100%"), "çavatrèsbien100");
    // Vowel signs and the virama are marks: they stay.
    EXPECT_EQ(sentenceKey("नमस्ते, दोस्त!"), "नमस्तेदोस्त");
    EXPECT_NE(sentenceKey("Drink tea."), sentenceKey("Drink teas."));
}

TEST(ReelScript, ShortScriptsGrowBeforeTheClosingSentenceWithoutRepeats) {
    ScriptClaudeWriting writer;
    // 50 words for 72 (30 s): 22 missing asks for 3 more; the answer repeats the opening
    // (other case and punctuation) and itself, which are left out.
    const std::string closing = "Follow for more tips now, please, my dear tea friends.";
    writer.answer(paragraph(1, 4, 10) + " " + closing, 1);
    writer.answer(
        shouted(1, 10) + " " + sentence(5, 8) + " " + sentence(5, 8) + " " + sentence(6, 8), 2);
    const std::string script = reelScript("Tea", "Educational", 30);
    ASSERT_EQ(writer.fake.runs(), 2) << "66 words reach 64 (72 × 9 ÷ 10): no third request";
    EXPECT_NE(writer.fake.input(2).find("\n\nWrite 3 more short spoken sentences with specific, "
                                        "useful facts or tips about Tea that fit before its last "
                                        "sentence"),
              std::string::npos)
        << writer.fake.input(2);
    EXPECT_EQ(script,
              paragraph(1, 4, 10) + " " + sentence(5, 8) + " " + sentence(6, 8) + " " + closing);

    // 60 words: 12 missing asks for 2; an answer of nothing but repeats stops at once.
    writer.fake.reset();
    writer.answer(paragraph(1, 6, 10), 1);
    writer.answer(sentence(2, 10) + " " + sentence(6, 10), 2);
    EXPECT_EQ(reelScript("Tea", "Educational", 30), paragraph(1, 6, 10));
    EXPECT_EQ(writer.fake.runs(), 2);
    EXPECT_NE(writer.fake.input(2).find("Write 2 more"), std::string::npos);

    // A script that stays short is asked to grow three times at most.
    writer.fake.reset();
    writer.answer(sentence(1, 5), 1);
    for (int n = 2; n <= 5; ++n) {
        writer.answer(sentence(n, 5), n);
    }
    // A lone sentence is not set aside; from two on, the last one stays last.
    EXPECT_EQ(reelScript("Tea", "Educational", 30),
              sentence(1, 5) + " " + sentence(3, 5) + " " + sentence(4, 5) + " " + sentence(2, 5));
    EXPECT_EQ(writer.fake.runs(), 4);
}

TEST(ReelScript, RepeatsGoAndLongScriptsLoseSentencesBeforeTheClosingOne) {
    ScriptClaudeWriting writer;
    // 102 words for 72: second-to-last sentences go until at most 79 words remain.
    // The repeat (other case and punctuation) comes early, where shortening would not reach.
    writer.answer("S1 *word* word **word** word word word word word word. " + sentence(2, 10) +
                  " " + shouted(2, 10) + " " + paragraph(3, 7, 10) + " Follow us.");
    std::string script = reelScript("Tea", "Educational", 30);
    EXPECT_EQ(writer.fake.runs(), 1);
    EXPECT_EQ(script, paragraph(1, 7, 10) + " Follow us.");
    EXPECT_EQ(words(script), 72);

    // A long script of three sentences stays long.
    writer.fake.reset();
    writer.answer(paragraph(1, 3, 40));
    EXPECT_EQ(reelScript("Tea", "Educational", 30), paragraph(1, 3, 40));

    // One that runs on past twice the budget is read to the budget only.
    writer.fake.reset();
    writer.answer(paragraph(1, 2, 40'000));
    script = reelScript("Tea", "Educational", 30);
    EXPECT_EQ(words(script), 72);
    EXPECT_EQ(script.rfind("S1 word word", 0), 0u);
}

TEST(ReelScript, LanguageNotesAndRefusalsWithoutClaude) {
    ScriptClaudeWriting writer;
    const std::string close = "Write it as one flowing paragraph of short spoken sentences.";
    struct Note {
        std::string language;
        std::string ending;
    };
    for (const Note& c : {
             Note{"en", close},
             Note{"hi-Latn", close + " Write it in Hinglish: everyday Hindi written in English "
                                     "letters, the way Indian creators caption Reels."},
             Note{"ta", close + " Write it in Tamil, in its usual script."},
         }) {
        SCOPED_TRACE(c.language);
        writer.fake.reset();
        writer.answer(paragraph(1, 8, 9));
        reelScript("Tea", "Educational", 30, c.language);
        const std::string prompt = writer.fake.input(1);
        ASSERT_GE(prompt.size(), c.ending.size());
        EXPECT_EQ(prompt.substr(prompt.size() - c.ending.size()), c.ending);
    }

    writer.fake.reset();
    // Without Claude: the on-device model's languages only, refused before any request.
    Settings::setString(Settings::kAiWriter, "apple");
    OnDeviceModel model;
    model.answer = paragraph(1, 8, 9);
    const std::string needsClaude = " yet. Turn on Claude as the AI writer in Kestrova › Settings "
                                    "› AI Writing (it uses your Claude plan).";
    struct Refusal {
        std::string language;
        std::string message; // empty: written
    };
    for (const Refusal& c : {
             Refusal{"es", ""},
             Refusal{"zh-Hans", ""},
             Refusal{"ta", "The on-device model can't write Tamil" + needsClaude},
             Refusal{"hi-Latn", "The on-device model can't write Hindi" + needsClaude},
             Refusal{"ar", "The on-device model can't write Arabic" + needsClaude},
         }) {
        SCOPED_TRACE(c.language);
        model.prompts.clear();
        if (c.message.empty()) {
            EXPECT_EQ(reelScript("Tea", "Educational", 30, c.language, {}, model), model.answer);
            EXPECT_EQ(model.prompts.size(), 1u);
        } else {
            EXPECT_EQ(refusal([&] { reelScript("Tea", "Educational", 30, c.language, {}, model); }),
                      c.message);
            EXPECT_TRUE(model.prompts.empty());
        }
    }
    // This computer has no on-device model: every language gets its reason, no request.
    for (const std::string language : {"en", "es", "ta"}) {
        EXPECT_EQ(refusal([&] { reelScript("Tea", "Educational", 30, language); }),
                  LLM::unavailableReason());
    }
    EXPECT_EQ(writer.fake.runs(), 0);
}

TEST(ReelScript, WriterFailuresPassThroughWithNoPartialScript) {
    ScriptClaudeWriting writer;
    writer.answer(sentence(1, 5), 1);
    writer.answer("", 2); // an empty answer fails the lengthening request
    EXPECT_THROW(reelScript("Tea", "Educational", 30), KestrovaError);
    EXPECT_EQ(writer.fake.runs(), 2);
}

TEST(PostCaption, AsksWithTheScriptsFirst1500CharactersAndKeepsTheAnswer) {
    ScriptClaudeWriting writer;
    const std::string answer = "Tea, but better.\n#tea #chai";
    writer.answer(answer);
    const std::string script = std::string(1'499, 'a') + "éXYZ";
    EXPECT_EQ(pipelines::postCaption("Tea", script), answer);
    EXPECT_EQ(writer.fake.input(1),
              "Reel topic: Tea\nScript: " + std::string(1'499, 'a') +
                  "é\n\nWrite a caption to post this Reel with (one or two short sentences, in "
                  "the script's language), then a line with 10 relevant hashtags. Output only "
                  "the caption and the hashtags.");
    std::string asked;
    for (const std::string& argument : writer.fake.argv(1)) {
        asked += argument + " ";
    }
    EXPECT_NE(asked.find("You write Instagram and YouTube Shorts captions. Plain text, no labels, "
                         "no Markdown."),
              std::string::npos)
        << asked;
}

} // namespace
} // namespace kestrova
