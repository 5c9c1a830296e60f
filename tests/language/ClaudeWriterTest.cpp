/*
 * Covers putting one question to Claude and reading the reply, then the subtitle conversions built
 * on that. A fake tool replays prepared answers and records the arguments, input, environment and
 * folder of its runs, numbered from 1. Tests therefore prepare the answers first, call the writer,
 * and then compare the records and the run count. Failures arrive as a KestrovaError with a
 * message for the user, while cancelling has an exception of its own that must pass through the
 * batching.
 */
#include "FakeClaude.h"

#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/ClaudeLink.h"
#include "language/ClaudeWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <stop_token>
#include <thread>

using namespace kestrova;
using Lines = std::vector<std::string>;

namespace {

using test::refusal;

// expected is nullopt where the text must be rejected. That differs from an empty list, which is
// the right result for a count of 0.
struct NumberedCase {
    std::string text;
    size_t count;
    std::optional<Lines> expected;
};

TEST(ClaudeWriter, ParseNumberedNeedsEveryNumberOnce) {
    // Numbers decide the place, not the order of the lines: "2. b" before "1. a" still gives a, b.
    // Lines without a leading number are skipped, so a greeting does no harm, but "x1. a" is
    // skipped too and then 1 is missing. Both "." and ")" end a number.
    const std::vector<NumberedCase> cases{
        {"1. Hola\n2) Adiós", 2, Lines{"Hola", "Adiós"}},
        {"  2. b \n\n1.\ta\t", 2, Lines{"a", "b"}},
        {"Here you go:\n1. a\n2. b\nThanks.", 2, Lines{"a", "b"}},
        {"1. a\n1. a again", 2, std::nullopt},       // 2 is missing, 1 twice
        {"1. a\n2. b\n2. b again", 2, std::nullopt}, // more lines than numbers
        {"1. a\n3. c", 2, std::nullopt},             // out of range
        {"1. a", 2, std::nullopt},                   // a line missing
        {"x1. a\n2. b", 2, std::nullopt},            // not a number before the mark
        {". a\n1. b", 1, Lines{"b"}},                // nothing before the mark: skipped
        {"", 0, Lines{}},
        {"", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClaudeWriter::parseNumbered(c.text, c.count), c.expected);
    }
}

TEST(ClaudeWriter, ParseArrayReadsTheOutermostBrackets) {
    // The text from the first "[" to the last "]" must parse as one array. In the row with [note]
    // that stretch takes in the words between the two pairs and fails, and in "] [" the closing
    // bracket comes first. Numbers and booleans are turned into their text.
    const std::vector<std::pair<std::string, std::optional<Lines>>> cases{
        {"Sure! [\"a\", \"b\"]", Lines{"a", "b"}},
        {"```json\n[\"a\"]\n```", Lines{"a"}},
        {"[1, \"x\", true]", Lines{"1", "x", "true"}},
        {"[]", Lines{}},
        {"[\"a\"] see [note]", std::nullopt},
        {"] [", std::nullopt},
        {"no array", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ClaudeWriter::parseArray(text), expected);
    }
}

TEST(ClaudeWriter, FriendlyMessages) {
    const std::string signedOut =
        "Claude Code isn't signed in. Open Ask Claude in the sidebar and sign in, then try again.";
    // Messages are recognised by the words in them, so different causes can share one advice.
    EXPECT_EQ(ClaudeWriter::friendlyMessage("Please run /login"), signedOut);
    EXPECT_EQ(ClaudeWriter::friendlyMessage("Invalid API key"), signedOut);
    EXPECT_EQ(ClaudeWriter::friendlyMessage("Claude AI usage limit reached"),
              "Your Claude plan's usage limit is reached for now. Try again later, or switch the "
              "AI writer to the on-device model in Settings.");
    EXPECT_EQ(ClaudeWriter::friendlyMessage("getaddrinfo ENOTFOUND api.anthropic.com"),
              "Claude couldn't be reached. Check the internet connection and try again.");
    // Text that matches nothing known is quoted after the prefix, cut here from 400 characters to
    // 300.
    const std::string longText(400, 'x');
    EXPECT_EQ(ClaudeWriter::friendlyMessage(longText),
              "Claude couldn't finish this: " + std::string(300, 'x'));
}

TEST(ClaudeWriter, RunsClaudeWithExactArgumentsAndThePromptOnStandardInput) {
    test::FakeClaude fake;
    ::setenv("CLAUDECODE", "1", 1);
    Settings::setString(Settings::kAiWriter, "claude");
    fake.answer("{\"type\":\"result\",\"result\":\"  A title\\n\",\"is_error\":false}\n");

    // The prompt holds shell syntax and must reach the tool as plain text. The blanks and the line
    // feed around the result are trimmed.
    EXPECT_EQ(ClaudeWriter::ask("Write a title; rm -rf ~", "Be brief.", "opus"), "A title");

    ASSERT_EQ(fake.runs(), 1);
    const Lines expected{"-p",
                         "--output-format",
                         "json",
                         "--tools",
                         "",
                         "--disable-slash-commands",
                         "--strict-mcp-config",
                         "--no-session-persistence",
                         "--model",
                         "opus",
                         "--system-prompt",
                         "Be brief."};
    // The whole list is compared, so a changed order or an added argument fails, and the prompt
    // must not appear in it.
    EXPECT_EQ(fake.argv(1), expected);
    EXPECT_EQ(fake.input(1), "Write a title; rm -rf ~");
    // The variable was set in this process above, so its absence shows that the child does not
    // simply inherit the environment.
    EXPECT_EQ(fake.environment(1).find("CLAUDECODE="), std::string::npos);
    EXPECT_EQ(fake.workingFolder(1), ClaudeLink::workFolder().string() + "\n");
}

struct AnswerCase {
    std::string output;
    int exitCode;
    std::string expected; // the answer, or the error's message
};

TEST(ClaudeWriter, ReadsTheJsonAnswer) {
    const std::string crashed = "Claude didn't answer (Claude Code exited with code 3). Check "
                                "that it's signed in: open Ask Claude in the sidebar.";
    // A JSON object is believed before the exit code: with exit 1 the row about signing in still
    // gets its own advice, while exit 3 without an object gives the crash text. Only a boolean
    // true in is_error marks an error, so "yes" lets "fine" through. An empty result falls back to
    // the subtype, and a result that is not text counts as no answer.
    const std::vector<AnswerCase> cases{
        {"{\"result\":\"Hello\"}", 0, "Hello"}, // no final line feed
        {"{\"result\":\"Not logged in · Please run /login\",\"is_error\":true}", 1,
         "Claude Code isn't signed in. Open Ask Claude in the sidebar and sign in, then try "
         "again."},
        {"{\"result\":\"\",\"is_error\":false,\"subtype\":\"error_max_turns\"}", 0,
         "Claude couldn't finish this: error_max_turns"},
        {"{\"is_error\":\"yes\",\"result\":\"fine\"}", 0, "fine"},
        {"{\"result\":42}", 0, "Claude couldn't finish this: no answer"},
        {"Segmentation fault", 3, crashed},
        {"", 3, crashed},
        {"[\"not an object\"]", 3, crashed},
        // Control characters never reach the notes, quizzes and subtitles built from it.
        {"{\"result\":\"a\\u0000b\\u001b[31mc\\u0007\\u0085d\\n\\te\\u007f\"}", 0, "ab[31mcd\n\te"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // A new fake for each row, so that no answer or exit code carries over from the row
        // before.
        test::FakeClaude fake;
        fake.answer(c.output);
        fake.exitCode(c.exitCode);
        // Holds either the answer or the error message, so one comparison covers both outcomes.
        std::string got;
        try {
            got = ClaudeWriter::run(fake.tool(), "p", "i", "sonnet", {});
        } catch (const KestrovaError& error) {
            got = error.message();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The script first reads the whole prompt, then prints an opening, 3,000,000 zero bytes turned
// into the letter a, and the closing. Read to its end this would be a well-formed answer, so its
// size is the only ground for refusing it.
TEST(ClaudeWriter, AnAnswerPastItsBoundIsRefusedNotRead) {
    test::ScratchDir dir;
    const auto tool = dir / "claude";
    // Three megabytes of one answer, far past anything asked for.
    test::writeFile(tool, "#!/bin/sh\ncat > /dev/null\nprintf '{\"result\":\"'\n"
                          "head -c 3000000 /dev/zero | tr '\\0' a\nprintf '\"}'\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    EXPECT_EQ(refusal([&] { ClaudeWriter::run(tool, "p", "i", "sonnet", {}); }),
              "Claude's answer was longer than 1 MB, far more than was asked for, so Kestrova "
              "stopped reading it. Try again.");
}

TEST(ClaudeWriter, MissingToolIsRefused) {
    Settings::setString(Settings::kAiWriter, "claude");
    ::setenv("PATH", "/nonexistent", 1);
    ::setenv("SHELL", "/nonexistent", 1);
    // Claude is the chosen writer, yet with no tool to be found it does not count as in use. SHELL
    // is pointed nowhere as well as PATH, because a login shell is another way to find the tool.
    EXPECT_FALSE(AIWriter::usesClaude());
    EXPECT_EQ(refusal([] { ClaudeWriter::ask("p", "i"); }),
              "Claude Code isn't installed. Install it from Ask Claude in the sidebar.");
}

// One translation of two lines. A nullopt in expected stands for the error, and runs shows whether
// a second attempt was made.
struct RetryCase {
    std::string name;
    Lines answers; // one per run
    std::optional<Lines> expected;
    int runs;
};

TEST(ClaudeWriter, TranslationRetriesOnceThenReadsANumberedList) {
    const std::string lineUp = "Claude's translation didn't line up with the subtitles. Try again.";
    // dump does the quoting, so a result may itself contain quotes, brackets and line feeds.
    auto json = [](const std::string& result) { return nlohmann::json{{"result", result}}.dump(); };
    // The first reply must hold an array with one item per line. Three items for two lines, or no
    // array at all, leads to a second run, whose reply may be an array or a numbered list. A good
    // numbered list in the first reply is not used, and there is no third run.
    const std::vector<RetryCase> cases{
        {"first fits", {json("Here: [\"Hola\", \"Adiós\"]")}, Lines{"Hola", "Adiós"}, 1},
        {"one too many, then fits",
         {json("[\"a\", \"b\", \"c\"]"), json("[\"Hola\", \"Adiós\"]")},
         Lines{"Hola", "Adiós"},
         2},
        {"numbered second", {json("nope"), json("1. Hola\n2) Adiós")}, Lines{"Hola", "Adiós"}, 2},
        {"numbered first is not read", {json("1. Hola\n2. Adiós"), json("nope")}, std::nullopt, 2},
        {"second list misses a line", {json("[\"a\"]"), json("1. Hola")}, std::nullopt, 2},
        {"second list repeats a number", {json("[]"), json("1. Hola\n1. Adiós")}, std::nullopt, 2},
    };
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the runs of the row before, so that answers and counts start again from 1.
        fake.reset();
        for (size_t i = 0; i < c.answers.size(); ++i) {
            fake.answer(c.answers[i], int(i + 1));
        }
        std::optional<Lines> got;
        std::string error;
        try {
            got = ClaudeWriter::translate({"Hello", "Goodbye"}, "en", "es");
        } catch (const KestrovaError& e) {
            error = e.message();
        }
        EXPECT_EQ(got, c.expected);
        // Each failing row must end with the same message, whatever was wrong with the second
        // reply.
        if (!c.expected) {
            EXPECT_EQ(error, lineUp);
        }
        EXPECT_EQ(fake.runs(), c.runs);
    }
}

TEST(ClaudeWriter, TranslationBatchesOf80NumberedFromOne) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Lines lines, first, second;
    // 81 lines are one more than a batch holds: 1 to 80 go into the first reply and 81 alone into
    // the second.
    for (int i = 1; i <= 81; ++i) {
        lines.push_back("line " + std::to_string(i));
        (i <= 80 ? first : second).push_back("línea " + std::to_string(i));
    }
    // Dumped twice, because the array travels as text inside the result string of the outer
    // object.
    fake.answer(nlohmann::json{{"result", nlohmann::json(first).dump()}}.dump(), 1);
    fake.answer(nlohmann::json{{"result", nlohmann::json(second).dump()}}.dump(), 2);

    const Lines got = ClaudeWriter::translate(lines, std::nullopt, "hi-Latn");

    ASSERT_EQ(got.size(), 81u);
    // Index 80 comes from the second batch, so its lines are added after those of the first.
    EXPECT_EQ(got[80], "línea 81");
    EXPECT_EQ(fake.runs(), 2);
    EXPECT_TRUE(fake.input(1).starts_with("1. line 1\n2. line 2\n"));
    EXPECT_TRUE(fake.input(1).ends_with("80. line 80"));
    // Numbering starts again at 1 in each batch, so the reply can be checked against that batch
    // alone.
    EXPECT_EQ(fake.input(2), "1. line 81");
    // The instructions are the last argument, after --system-prompt.
    const std::string instructions = fake.argv(2).back();
    // With no source language given, the text says "the original language". The count of 1 is that
    // of this batch, not of the 81 lines.
    EXPECT_EQ(instructions,
              "You translate subtitles. Translate every numbered line from the original "
              "language into Hinglish (Hindi written in English letters), naturally and "
              "accurately, keeping names. The source may be written in English letters "
              "(romanized); read it as the original language. Write Hinglish (Hindi written in "
              "English letters) in its usual script. Answer with only a JSON array of strings: "
              "one translation per line, in order, exactly 1 items.");
}

TEST(ClaudeWriter, NativeScriptLinesHaveOneAttemptWordsTwo) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    // One item for two inputs never fits. The answer has no run number and serves all three runs
    // below.
    fake.answer(nlohmann::json{{"result", "[\"नमस्ते\"]"}}.dump());
    EXPECT_EQ(refusal([] {
                  ClaudeWriter::nativeScript({"namaste", "dost"}, "hi");
              }),
              "Claude couldn't convert the subtitles to Hindi script. Try again.");
    // The mismatch is refused after a single run.
    EXPECT_EQ(fake.runs(), 1);
    EXPECT_EQ(refusal([] {
                  ClaudeWriter::nativeScriptWords({"namaste", "dost"}, "hi");
              }),
              "Claude couldn't write this in Hindi script. Try again.");
    // The count goes on from the first call: 1 + 2 = 3.
    EXPECT_EQ(fake.runs(), 3);
    // Words are sent as a JSON array, where translate sends a numbered list.
    EXPECT_EQ(fake.input(2), "[\"namaste\",\"dost\"]");
}

TEST(ClaudeWriter, CancellingStopsClaudeAndIsNotSwallowedByBatches) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    fake.delay(30);
    // Declared before the canceller, which joins its thread when destroyed, so the source outlives
    // the thread that uses it.
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    // Cancels once the fake has started (on a busy machine that can take a while).
    std::jthread canceller([&] {
        // Gives up waiting after 200 × 50 ms, or 10 seconds, and asks for the stop anyway.
        for (int i = 0; i < 200 && fake.runs() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(ClaudeWriter::translate({"Hello"}, "en", "es", context), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A cancelled run must not be taken for a bad reply, which would start the second attempt.
    EXPECT_EQ(fake.runs(), 1);
}

} // namespace
