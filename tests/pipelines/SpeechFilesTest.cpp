/*
 * Checks how text is cut into pieces for speaking and how a whole text becomes one audio file. The
 * first test looks at the cutting alone; the others run textToSpeech through a SpeechRun, which
 * supplies a fresh output folder and records the statuses. They cover the file's name and format,
 * blank text, and romanised Hindi that is rewritten only when Claude is the chosen writer.
 */
#include "pipelines/SpeechFiles.h"
#include "pipelines/TextToSpeechJob.h"

#include "FakeClaude.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

TEST(SpeechPieces, CutsLinesAndOnlyLongLinesIntoSentences) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // This is exactly 600 characters with its trailing space, and it stays one piece. Adding "X"
    // makes 601, and the line is then cut at the sentence end.
    const std::string sixHundred = std::string(598, 'a') + ". ";
    // At 613 characters this line is cut into sentences, but its second sentence, 602 characters
    // long, stays whole: a single sentence is not split further.
    const std::string longLine = "First one. B" + std::string(600, 'b') + ".";
    for (const Case& c : std::vector<Case>{
             {"One line.\n\n  \t\nTwo. Still two.\r\n", {"One line.", "Two. Still two."}},
             {"  \n\t \n", {}},
             {sixHundred, {std::string(598, 'a') + "."}},
             {sixHundred + "X", {std::string(598, 'a') + ".", "X"}},
             {longLine, {"First one.", "B" + std::string(600, 'b') + "."}},
         }) {
        SCOPED_TRACE(c.text.substr(0, 30));
        EXPECT_EQ(pipelines::speechPieces(c.text), c.pieces);
    }
}

// The folder is declared before the reporter because the reporter's context takes its path. The
// callback holds a pointer to this object, so a SpeechRun must not be copied or moved while its
// reporter is in use.
struct SpeechRun {
    test::ScratchDir folder;
    std::vector<std::string> statuses;
    std::shared_ptr<Reporter> reporter = Reporter::make(
        [this](auto, std::optional<std::string> text) {
            if (text) {
                statuses.push_back(*text);
            }
        },
        RunContext{{}, folder.path()});
};

TEST(TextToSpeech, WritesTheSpeechNamedAfterTheText) {
    SpeechRun run;
    const auto files = pipelines::textToSpeech(
        {.text = "/Hello there.\nHow are you?", .format = AudioFormat::wav}, *run.reporter);
    ASSERT_EQ(files.size(), 1u);
    // The name comes from the text: the leading slash is dropped, the line break becomes a space
    // and the closing question mark goes.
    EXPECT_EQ(files[0], run.folder / "Hello there. How are you.wav");
    const auto facts = media::probe(files[0]);
    ASSERT_TRUE(facts.audio.has_value());
    EXPECT_EQ(facts.audio->sampleRate, 48000);
    EXPECT_EQ(facts.audio->channels, 1);
    // Two pieces, each followed by 0.35 s of silence.
    EXPECT_GT(facts.duration, 1.5);
    // Both pieces are spoken under one status; it is not repeated for each piece.
    EXPECT_EQ(run.statuses, std::vector<std::string>{"Speaking…"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.folder.path()), {}), 1);
}

// Text with nothing but white space gives no pieces to speak, so the job must end in an error and
// leave no empty audio file behind.
TEST(TextToSpeech, BlankTextLeavesNothing) {
    SpeechRun run;
    try {
        pipelines::textToSpeech({.text = " \n "}, *run.reporter);
        ADD_FAILURE() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "The voice didn't produce any audio. Try another voice.");
    }
    EXPECT_TRUE(std::filesystem::is_empty(run.folder.path()));
}

// Both rounds ask for the Hindi rewriting and differ only in the writer. The fake has an answer
// ready each time, so zero runs in the first round shows that it was not asked at all.
TEST(TextToSpeech, RomanisedHindiIsWrittenInHindiScriptOnlyWhenClaudeWrites) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    for (const bool claude : {false, true}) {
        SCOPED_TRACE(claude);
        Settings::setString(Settings::kAiWriter, claude ? "claude" : "apple");
        fake.reset();
        fake.answer(nlohmann::json{{"result", "[\"नमस्ते दोस्त\"]"}}.dump());
        // A new run for each round gives an empty folder and status list, so the equal file names
        // can't collide and the statuses don't mix.
        SpeechRun run;
        const auto files = pipelines::textToSpeech(
            {.text = "namaste dost", .format = AudioFormat::wav, .hinglish = true}, *run.reporter);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename(), "namaste dost.wav") << "named from the text as typed";
        EXPECT_EQ(fake.runs(), claude ? 1 : 0);
        const std::vector<std::string> expected =
            claude ? std::vector<std::string>{"Writing it in Hindi script (Claude)…", "Speaking…"}
                   : std::vector<std::string>{"Speaking…"};
        EXPECT_EQ(run.statuses, expected);
    }
}

} // namespace
} // namespace kestrova
