#include "FakeClaude.h"
#include "TestSupport.h"

#include "chat/ChatModel.h"
#include "chat/InlineMarkdown.h"
#include "core/AppStore.h"
#include "core/Settings.h"
#include "language/ClaudeWriter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>

using namespace kestrova;
using namespace kestrova::chat;
using json = nlohmann::json;
namespace fs = std::filesystem;
using Kind = Item::Kind;

namespace {

using Clock = PlanUsage::Time::clock;

json delta(const std::string& text) {
    return {
        {"type", "stream_event"},
        {"event",
         {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}};
}
json stream(const json& inner) {
    return {{"type", "stream_event"}, {"event", inner}};
}
json toolUse(const std::string& id, const std::string& name, const json& input) {
    return {
        {"type", "assistant"},
        {"message",
         {{"content",
           json::array({{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}})}}}};
}
json toolResult(const std::string& id, const json& content, bool error = false) {
    return {{"type", "user"},
            {"message",
             {{"content", json::array({{{"type", "tool_result"},
                                        {"tool_use_id", id},
                                        {"content", content},
                                        {"is_error", error}}})}}}};
}
std::string saved(const std::vector<fs::path>& files) {
    std::string text =
        files.size() == 1 ? "Saved 1 file:" : "Saved " + std::to_string(files.size()) + " files:";
    for (const fs::path& file : files) {
        text += "\n\u2022 " + file.string() + " \u2014 0:05 \u00b7 12 KB";
    }
    return text;
}

// A chat with a ready fake Claude Code, the consent given, and a store with its own history.
class Turns : public ::testing::Test {
protected:
    Turns() : store(dir / "history.json") {
        fake.version("2.1.3 (Claude Code)");
        fake.authStatus("{\"loggedIn\": true}");
        Settings::setBool(Settings::kClaudeConsent, true);
        chat = std::make_unique<ChatModel>(&store);
        chat->refresh();
        EXPECT_TRUE(test::waitFor([&] { return isReady(); }));
    }
    bool isReady() const { return std::holds_alternative<ClaudeLink::Ready>(chat->status()); }
    void waitForEnd() {
        EXPECT_TRUE(test::waitFor([&] { return !chat->isRunning(); }));
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> list;
        for (const Item& item : chat->items()) {
            list.push_back(item.kind);
        }
        return list;
    }
    test::ScratchDir dir;
    test::FakeClaude fake;
    AppStore store;
    std::unique_ptr<ChatModel> chat;
};

TEST(ChatSettings, DefaultsAndStoredModel) {
    {
        ChatModel chat(nullptr);
        EXPECT_EQ(chat.model(), "sonnet");
        EXPECT_FALSE(chat.consented());
        EXPECT_FALSE(chat.askEachTime());
        EXPECT_FALSE(chat.usage());
        EXPECT_EQ(chat.sessionID().size(), 36u);
        EXPECT_EQ(std::count(chat.sessionID().begin(), chat.sessionID().end(), '-'), 4);
        EXPECT_EQ(QString::fromStdString(chat.sessionID()).toLower().toStdString(),
                  chat.sessionID());
        EXPECT_FALSE(chat.hasSession());
    }
    Settings::setString(Settings::kClaudeModel, "");
    ChatModel chat(nullptr);
    EXPECT_EQ(chat.model(), "");
    // A change made elsewhere is taken over once; an unchanged key writes nothing.
    QSignalSpy spy(&chat, &ChatModel::stateChanged);
    Settings::setBool(Settings::kClaudeConsent, true);
    chat.readSettings();
    chat.readSettings();
    EXPECT_TRUE(chat.consented());
    EXPECT_EQ(spy.count(), 1);
}

TEST(ChatSettings, SavedUsageClearsExpiredWindows) {
    const auto past = Clock::now() - std::chrono::hours(1);
    const auto future = Clock::now() + std::chrono::hours(1);
    PlanUsage saved;
    saved.status = "rejected";
    saved.fiveHour = 0.9;
    saved.weekly = 0.5;
    saved.seen = std::chrono::time_point_cast<Clock::duration>(Clock::now());
    struct Case {
        std::optional<PlanUsage::Time> fiveReset, weekReset;
        std::string status;
        double five, week;
    } cases[] = {{past, future, "allowed", 0, 0.5},
                 {future, past, "rejected", 0.9, 0},
                 {future, future, "rejected", 0.9, 0.5}};
    for (const Case& c : cases) {
        saved.fiveHourReset = c.fiveReset;
        saved.weeklyReset = c.weekReset;
        Settings::setString(Settings::kClaudePlanUsage, ChatModel::encodeUsage(saved));
        const auto usage = ChatModel::savedUsage();
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->status, c.status);
        EXPECT_DOUBLE_EQ(*usage->fiveHour, c.five);
        EXPECT_DOUBLE_EQ(*usage->weekly, c.week);
        EXPECT_EQ(usage->fiveHourReset.has_value(), c.fiveReset == future);
        EXPECT_EQ(usage->weeklyReset.has_value(), c.weekReset == future);
        // Dates survive the stored form to the millisecond.
        EXPECT_LT(std::chrono::abs(usage->seen - saved.seen), std::chrono::milliseconds(1));
    }
    const auto stored = json::parse(ChatModel::encodeUsage(saved));
    EXPECT_TRUE(stored.contains("fiveHourReset"));
    saved.weeklyReset.reset();
    EXPECT_FALSE(json::parse(ChatModel::encodeUsage(saved)).contains("weeklyReset"));
    for (const char* corrupt : {"{", "[]", "{\"status\":\"allowed\"}",
                                "{\"status\":\"allowed\",\"seen\":1,\"fiveHour\":\"x\"}"}) {
        Settings::setString(Settings::kClaudePlanUsage, corrupt);
        EXPECT_FALSE(ChatModel::savedUsage()) << corrupt;
    }
}

TEST(ChatEvents, StreamedTextIsShownOnceAndTicksPerDelta) {
    ChatModel chat(nullptr);
    chat.handle(stream({{"type", "message_start"}}));
    chat.handle(stream({{"type", "content_block_start"}, {"content_block", {{"type", "text"}}}}));
    const int before = chat.tick();
    for (const char* piece : {"Made ", "your ", "GIF."}) {
        chat.handle(delta(piece));
    }
    EXPECT_EQ(chat.tick(), before + 3);
    chat.handle({{"type", "assistant"},
                 {"message", {{"content", {{{"type", "text"}, {"text", "Made your GIF."}}}}}}});
    ASSERT_EQ(chat.items().size(), 1u);
    EXPECT_EQ(chat.items()[0].text, "Made your GIF.");

    // A new message without deltas: a complete text block shows; an empty one does not.
    chat.handle(stream({{"type", "message_start"}}));
    chat.handle(
        {{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", ""}}}}}}});
    chat.handle({{"type", "assistant"},
                 {"message", {{"content", {{{"type", "text"}, {"text", "Done."}}}}}}});
    ASSERT_EQ(chat.items().size(), 2u);
    EXPECT_EQ(chat.items()[1].text, "Done.");
    // Unknown and typeless events change nothing.
    chat.handle({{"type", "mystery"}});
    chat.handle({{"subtype", "init"}});
    chat.handle({{"type", "system"}, {"subtype", "init"}});
    EXPECT_EQ(chat.items().size(), 2u);
    EXPECT_TRUE(chat.hasSession());
}

TEST(ChatEvents, StepsFilesAndHistory) {
    test::ScratchDir dir;
    const fs::path made = dir / "clip.mp3";
    test::writeFile(made, "x");
    AppStore store(dir / "history.json");
    ChatModel chat(&store);
    chat.handle(toolUse("t1", "mcp__kestrova__compress_video", {{"file", "/in/clip.mov"}}));
    ASSERT_EQ(chat.items().size(), 1u);
    EXPECT_EQ(chat.items()[0].text, "Compress video");
    EXPECT_EQ(chat.items()[0].detail, "clip.mov");
    EXPECT_EQ(chat.items()[0].state, StepState::running);

    // An error result: the first 300 characters, no files.
    chat.handle(toolResult("t1", std::string(500, 'e') + "\n" + saved({made}), true));
    EXPECT_EQ(chat.items()[0].state, StepState::failed);
    EXPECT_EQ(chat.items()[0].failure, std::string(300, 'e'));
    EXPECT_EQ(chat.items().size(), 1u);

    // A list content: the existing file becomes a card and one history entry.
    chat.handle(toolUse("t2", "mcp__kestrova__convert_audio", {{"files", {"/a.wav"}}}));
    chat.handle(
        toolResult("t2", json::array({{{"type", "text"}, {"text", saved({made, dir / "gone.mp3"})}},
                                      {{"type", "text"}, {"text", "more"}}})));
    ASSERT_EQ(chat.items().size(), 3u);
    EXPECT_EQ(chat.items()[1].state, StepState::done);
    ASSERT_EQ(chat.items()[2].kind, Kind::files);
    EXPECT_EQ(chat.items()[2].files, (std::vector<OutputFile>{{made, "0:05 \u00b7 12 KB"}}));
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history()[0].tool, ToolID::convertAudio);

    // Read-only tools are never recorded; unknown ids change nothing.
    chat.handle(toolUse("t3", "mcp__kestrova__inspect_media", json::object()));
    chat.handle(toolResult("t3", saved({made})));
    chat.handle(toolResult("nope", saved({made})));
    EXPECT_EQ(store.history().size(), 1u);
    EXPECT_EQ(chat.items()[3].text, "Inspect media");
}

TEST(ChatEvents, ResultTokensErrorsAndUsage) {
    ChatModel chat(nullptr);
    chat.handle({{"type", "result"},
                 {"usage",
                  {{"input_tokens", 10},
                   {"cache_creation_input_tokens", 200},
                   {"cache_read_input_tokens", 3000},
                   {"output_tokens", 40}}}});
    chat.handle({{"type", "result"}, {"usage", {{"other", 5}}}});
    EXPECT_EQ(chat.chatTokens(), 3250);
    EXPECT_TRUE(chat.items().empty());

    chat.handle({{"type", "result"}, {"is_error", true}});
    ASSERT_EQ(chat.items().size(), 1u);
    EXPECT_EQ(chat.items()[0].text, "Claude Code stopped with an error.");
    chat.handle({{"type", "result"},
                 {"is_error", true},
                 {"result", "Invalid API key \u00b7 Please run /login"}});
    EXPECT_EQ(chat.items()[1].text,
              "Claude Code isn't signed in. Use Sign in to Claude above, then try again.");

    chat.handle({{"type", "rate_limit_event"}});
    EXPECT_FALSE(chat.usage());
    chat.handle({{"type", "rate_limit_event"},
                 {"rate_limit_info",
                  {{"status", "allowed_warning"},
                   {"unifiedWindows", {{"five_hour", {{"utilization", 0.85}}}}}}}});
    ASSERT_TRUE(chat.usage());
    EXPECT_EQ(ChatModel::savedUsage()->fiveHour, 0.85);
}

TEST(ChatText, DetailTextOfTokensFriendlyAndNotes) {
    const std::string topic(100, 't');
    const std::pair<json, std::string> details[] = {
        {{{"file", "/x/clip.mov"}}, "clip.mov"},
        {{{"files", {"/a/1.mp4", "/a/2.mp4"}}}, "2 files"},
        {{{"files", {"/a/1.mp4"}}}, "1.mp4"},
        {{{"files", json::array()}}, "0 files"},
        {{{"topic", topic}}, std::string(60, 't')},
        {{{"topic", ""}, {"title", "Intro"}}, "Intro"},
        {json::object(), ""}};
    for (const auto& [input, expected] : details) {
        EXPECT_EQ(ChatModel::detail(input), expected) << input.dump();
    }
    EXPECT_EQ(ChatModel::textOf(json::array({{{"text", "a"}}, {{"x", 1}}, {{"text", "b"}}})),
              "a\nb");
    EXPECT_EQ(ChatModel::textOf(json(3)), "");

    const std::pair<int64_t, std::string> counts[] = {
        {999, "999"}, {1000, "1k"}, {1499, "1k"}, {1500, "2k"}, {12345, "12k"}};
    for (const auto& [count, text] : counts) {
        EXPECT_EQ(ChatModel::tokens(count), text);
    }

    const std::pair<std::string, std::string> errors[] = {
        {"Error: not logged in",
         "Claude Code isn't signed in. Use Sign in to Claude above, then try again."},
        {"Claude AI usage limit reached|1700000000",
         "Your Claude plan's usage limit is reached for now. Try again later."},
        {"getaddrinfo ENOTFOUND api.anthropic.com",
         "Claude Code couldn't reach Claude. Check the internet connection and try again."},
        {std::string(600, 'a') + std::string(400, 'b'), std::string(400, 'b')}};
    for (const auto& [raw, shown] : errors) {
        EXPECT_EQ(ChatModel::friendly(raw), shown);
    }

    using S = std::chrono::duration<double>;
    EXPECT_EQ(ChatModel::closingNote(S(42), true, 12345),
              "Done in 42 s \u00b7 used 12k tokens of your Claude plan.");
    EXPECT_EQ(ChatModel::closingNote(S(125), true, 0), "Done in 2 min 5 s.");
    EXPECT_EQ(ChatModel::closingNote(S(60), true, 999),
              "Done in 1 min 0 s \u00b7 used 999 tokens of your Claude plan.");
    EXPECT_EQ(ChatModel::closingNote(S(8), false, 850), "Used 850 tokens of your Claude plan.");
    EXPECT_EQ(ChatModel::closingNote(S(8), false, 0), "");
    EXPECT_EQ(ChatModel::closingNote(S(59.5), false, 0), "");
    EXPECT_EQ(ChatModel::closingNote(S(59.5), true, 0), "Done in 1 min 0 s.");
}

// The writer and the chat read a failure alike; each keeps its own sentence for the class.
TEST(ChatText, WriterAndChatClassifyFailuresAlike) {
    using F = ClaudeLink::Failure;
    const std::pair<std::string, F> cases[] = {
        {"Error: not logged in", F::signIn},
        {"Invalid API key \u00b7 Please run /login", F::signIn},
        {"Please log in again", F::signIn},
        {"OAuth token has expired", F::signIn},
        // Once only the writer's marker:
        {"OAuth error: refresh failed", F::signIn},
        // Once only the chat's marker:
        {"API Error: 401 {\"type\":\"authentication_error\"}", F::signIn},
        {"Claude AI usage limit reached|1700000000", F::limit},
        {"Rate limit exceeded", F::limit},
        {"getaddrinfo ENOTFOUND api.anthropic.com", F::network},
        {"Could not resolve host: api.anthropic.com", F::network},
        {"Request timed out", F::network},
        {"Something else broke", F::other},
    };
    const std::map<F, std::pair<std::string, std::string>> sentences = {
        {F::signIn,
         {"Claude Code isn't signed in. Use Sign in to Claude above, then try again.",
          "Claude Code isn't signed in. Open Ask Claude in the sidebar and sign in, then try "
          "again."}},
        {F::limit,
         {"Your Claude plan's usage limit is reached for now. Try again later.",
          "Your Claude plan's usage limit is reached for now. Try again later, or switch the AI "
          "writer to the on-device model in Settings."}},
        {F::network,
         {"Claude Code couldn't reach Claude. Check the internet connection and try again.",
          "Claude couldn't be reached. Check the internet connection and try again."}},
    };
    for (const auto& [raw, failure] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(ClaudeLink::classify(raw), failure);
        const auto known = sentences.find(failure);
        EXPECT_EQ(ChatModel::friendly(raw), known != sentences.end() ? known->second.first : raw);
        EXPECT_EQ(ClaudeWriter::friendlyMessage(raw), known != sentences.end()
                                                          ? known->second.second
                                                          : "Claude couldn't finish this: " + raw);
    }
}

TEST(ChatText, OutputsReadOnlyTheSavedBlock) {
    test::ScratchDir dir;
    const fs::path a = dir / "a.mp4";
    const fs::path b = dir / "b.txt";
    const fs::path titled = dir / "Talk \u2014 Part 2.mp4";
    const fs::path other = dir / "other.mp4";
    for (const fs::path& file : {a, b, titled, other}) {
        test::writeFile(file, "x");
    }
    // A text file inlined after the block names another existing file: never a card.
    const std::string text = "Note first\n" + saved({a, b}) + "\n\n--- b.txt ---\n\u2022 " +
                             other.string() + " \u2014 1 KB";
    EXPECT_EQ(ChatModel::outputs(text),
              (std::vector<OutputFile>{{a, "0:05 \u00b7 12 KB"}, {b, "0:05 \u00b7 12 KB"}}));
    // The heading's count bounds the block.
    EXPECT_EQ(ChatModel::outputs("Saved 1 file:\n\u2022 " + a.string() + " \u2014 x\n\u2022 " +
                                 other.string() + " \u2014 y")
                  .size(),
              1u);
    // Bullets without a heading are not saved files.
    EXPECT_TRUE(ChatModel::outputs("\u2022 " + a.string() + " \u2014 x").empty());
    // A title with an em dash stays whole.
    EXPECT_EQ(ChatModel::outputs(saved({titled})),
              (std::vector<OutputFile>{{titled, "0:05 \u00b7 12 KB"}}));
    EXPECT_TRUE(ChatModel::outputs("Saved 1 file:\n\u2022 relative.mp4 \u2014 x").empty());
}

TEST_F(Turns, SendGuardsPromptAndSessions) {
    const fs::path clip = dir / "clip.mov";
    // Nothing to send: no run, no dialog.
    int asked = 0;
    chat->setAsk([&](const Question&) {
        ++asked;
        return Answer{0, false};
    });
    chat->setDraft(" \n\t ");
    chat->send();
    EXPECT_EQ(fake.runs(), 0);
    EXPECT_TRUE(chat->items().empty());

    // Only a file: empty text, the files prompt.
    fake.answer("{\"type\":\"system\",\"subtype\":\"init\"}\n");
    chat->attach({QUrl::fromLocalFile(QString::fromStdString(clip.string())),
                  QUrl::fromLocalFile(QString::fromStdString(clip.string())),
                  QUrl("https://example.com/a.mp4")});
    EXPECT_EQ(chat->attachments().size(), 1u);
    chat->send();
    EXPECT_TRUE(chat->isRunning());
    chat->send("again");
    waitForEnd();
    EXPECT_EQ(fake.runs(), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(fake.input(1), "Here are some files.\n\nAttached files:\n- " + clip.string());
    ASSERT_EQ(chat->items()[0].kind, Kind::user);
    EXPECT_EQ(chat->items()[0].text, "");
    EXPECT_EQ(chat->items()[0].attachments, std::vector<fs::path>{clip});
    const auto first = fake.argv(1);
    EXPECT_EQ(first[first.size() - 4], "--session-id");
    EXPECT_EQ(first[first.size() - 3], chat->sessionID());
    EXPECT_EQ(first.back(), "sonnet");

    // The init event made the session: the next turn resumes it, the text trimmed.
    fake.answer("");
    chat->setModel("");
    chat->setDraft("  \n Make a GIF \n");
    chat->send();
    waitForEnd();
    EXPECT_EQ(fake.input(2), "Make a GIF");
    EXPECT_EQ(chat->items().back().text, "Make a GIF");
    const auto second = fake.argv(2);
    EXPECT_EQ(second[second.size() - 2], "--resume");
    EXPECT_EQ(second.back(), chat->sessionID());

    // A new chat: a new session, not resumed.
    const std::string old = chat->sessionID();
    chat->newChat();
    EXPECT_TRUE(chat->items().empty());
    chat->send("Hi");
    waitForEnd();
    const auto third = fake.argv(3);
    EXPECT_EQ(third[third.size() - 2], "--session-id");
    EXPECT_NE(third.back(), old);

    // Without consent nothing is sent.
    chat->setConsented(false);
    chat->send("Hi");
    EXPECT_EQ(fake.runs(), 3);
}

TEST_F(Turns, ConfirmationDecisions) {
    std::vector<Question> questions;
    Answer reply;
    chat->setAsk([&](const Question& question) {
        questions.push_back(question);
        return reply;
    });
    const auto sendOnce = [&] {
        const int before = fake.runs();
        chat->send("Hi");
        waitForEnd();
        return fake.runs() > before;
    };
    // Ask each time: cancelled with the box ticked turns asking off, and sends nothing.
    chat->setAskEachTime(true);
    reply = {1, true};
    EXPECT_FALSE(sendOnce());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "Send this to Claude?");
    EXPECT_EQ(questions[0].suppression, "Don't ask before each message");
    EXPECT_FALSE(chat->askEachTime());
    EXPECT_FALSE(Settings::boolValue(Settings::kClaudeAskEachTime));
    EXPECT_TRUE(sendOnce());
    EXPECT_EQ(questions.size(), 1u);

    // Near the limit: asked without a check box even when not asking each time.
    chat->handle(
        {{"type", "rate_limit_event"},
         {"rate_limit_info", {{"unifiedWindows", {{"seven_day", {{"utilization", 0.8}}}}}}}});
    reply = {0, false};
    EXPECT_TRUE(sendOnce());
    EXPECT_EQ(questions.back().message, "You're close to your Claude limit");
    EXPECT_EQ(questions.back().suppression, "");

    // At the limit with a reset ahead: "OK" sends nothing, "Try Anyway" sends at once.
    const auto reset = std::chrono::duration_cast<std::chrono::seconds>(
                           (Clock::now() + std::chrono::hours(2)).time_since_epoch())
                           .count();
    chat->handle(
        {{"type", "rate_limit_event"},
         {"rate_limit_info",
          {{"status", "rejected"}, {"unifiedWindows", {{"five_hour", {{"resetsAt", reset}}}}}}}});
    questions.clear();
    reply = {0, false};
    EXPECT_FALSE(sendOnce());
    EXPECT_EQ(questions.back().message, "Your Claude plan's limit is reached");
    reply = {1, false};
    EXPECT_TRUE(sendOnce());
    EXPECT_EQ(questions.size(), 2u);

    // Rejected but both resets past: no limit question.
    chat->handle({{"type", "rate_limit_event"}, {"rate_limit_info", {{"status", "rejected"}}}});
    questions.clear();
    EXPECT_TRUE(sendOnce());
    EXPECT_TRUE(questions.empty());
}

TEST_F(Turns, StopEndsWithStoppedAndNoErrorBeforeIt) {
    // What the real tool prints when interrupted during a tool call.
    fake.answer(toolUse("t1", "mcp__kestrova__make_shorts", {{"file", "/v/talk.mp4"}}).dump() +
                "\n" + stream({{"type", "message_start"}}).dump() + "\n");
    fake.untilInterrupted(
        toolResult("t1", "Error: the user interrupted the tool call", true).dump() + "\n" +
        json{{"type", "result"},
             {"subtype", "error_during_execution"},
             {"is_error", true},
             {"result", nullptr}}
            .dump() +
        "\n");
    chat->send("Make shorts");
    ASSERT_TRUE(test::waitFor([&] { return fake.waiting() && chat->items().size() == 2; }));
    EXPECT_EQ(chat->items()[1].state, StepState::running);
    chat->stop();
    waitForEnd();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::user, Kind::step, Kind::note}));
    EXPECT_EQ(chat->items()[1].state, StepState::failed);
    EXPECT_EQ(chat->items()[1].failure, "Stopped");
    EXPECT_EQ(chat->items()[2].text, "Stopped.");
}

TEST_F(Turns, NewChatDuringATurnKeepsOldEventsOut) {
    fake.answer(toolUse("t1", "mcp__kestrova__make_shorts", {{"file", "/v/talk.mp4"}}).dump() +
                "\n");
    fake.untilInterrupted(json{{"type", "system"}, {"subtype", "init"}}.dump() + "\n" +
                          toolResult("t1", "late").dump() + "\n" + delta("late").dump() + "\n");
    chat->send("Make shorts");
    ASSERT_TRUE(test::waitFor([&] { return fake.waiting() && chat->items().size() == 2; }));
    chat->newChat();
    waitForEnd();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::note}));
    EXPECT_FALSE(chat->hasSession());
}

TEST_F(Turns, FailedProcessAndSignInProblems) {
    fake.exitCode(1);
    chat->send("Hi");
    waitForEnd();
    EXPECT_EQ(chat->items().back().text, "Claude Code stopped unexpectedly (code 1).");
    EXPECT_TRUE(isReady());

    // A final error result: its own error item, then the time and token note; signed out.
    fake.answer(json{{"type", "result"},
                     {"is_error", true},
                     {"result", "Not logged in \u00b7 Please run /login"},
                     {"usage", {{"output_tokens", 850}}}}
                    .dump() +
                "\n");
    chat->send("Hi");
    waitForEnd();
    const auto& items = chat->items();
    EXPECT_EQ(items[items.size() - 2].kind, Kind::error);
    EXPECT_EQ(items.back().text, "Used 850 tokens of your Claude plan.");
    EXPECT_TRUE(std::holds_alternative<ClaudeLink::SignedOut>(chat->status()));
}

TEST_F(Turns, EmptyStreamedBlocksGoAtTheEnd) {
    fake.answer(
        stream({{"type", "message_start"}}).dump() + "\n" +
        stream({{"type", "content_block_start"}, {"content_block", {{"type", "text"}}}}).dump() +
        "\n" + delta(" \n").dump() + "\n");
    chat->send("Hi");
    waitForEnd();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::user}));
}

TEST(ChatText, InlineMarkdown) {
    const std::pair<QString, QString> cases[] = {
        {"Make **this** bold and *that* slanted", "Make <b>this</b> bold and <i>that</i> slanted"},
        {"# Heading\n1. item\n\n- point", "# Heading<br>1. item<br><br>- point"},
        {"a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;"},
        {"2 * 3 * 4 and **unclosed", "2 * 3 * 4 and **unclosed"},
        {"my_file_name.mp4 and _word_", "my_file_name.mp4 and <i>word</i>"},
        {"`x*y*` and \\*literal\\*", "<code>x*y*</code> and *literal*"},
        {"See [the site](https://example.com/a)",
         "See <a href=\"https://example.com/a\">the site</a>"},
        {"two  spaces", "two&nbsp; spaces"},
        // Only web links become links; other schemes stay as typed.
        {"[x](file:///etc/passwd) [y](javascript:alert(1))",
         "[x](file:///etc/passwd) [y](javascript:alert(1))"},
        {"[z](HTTP://example.com)", "<a href=\"HTTP://example.com\">z</a>"},
    };
    for (const auto& [text, html] : cases) {
        EXPECT_EQ(inlineMarkdownHtml(text), html) << text.toStdString();
    }
}

TEST(ChatText, OnlyWebLinksOpen) {
    for (const char* url : {"https://example.com/a", "http://example.com", "HTTPS://Example.com"}) {
        EXPECT_TRUE(isOpenableLink(url)) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/x",
                            "/etc/passwd", "https:///no-host", "data:text/html,x", ""}) {
        EXPECT_FALSE(isOpenableLink(url)) << url;
    }
}

// A service that asks for the same call over and over is stopped after a few, with a sentence;
// the same tool on other files is not a loop.
TEST_F(Turns, TheSameCallRepeatedIsStoppedWithASentence) {
    std::string lines;
    for (int i = 0; i < 3; ++i) {
        const std::string other = "o" + std::to_string(i);
        lines += toolUse(other, "mcp__kestrova__convert_audio",
                         {{"files", {"/x/" + std::to_string(i) + ".wav"}}})
                     .dump() +
                 "\n" + toolResult(other, "Saved 1 file").dump() + "\n";
    }
    for (int i = 0; i < 8; ++i) {
        const std::string id = "t" + std::to_string(i);
        lines += toolUse(id, "mcp__kestrova__convert_audio", {{"files", {"/x/a.wav"}}}).dump() +
                 "\n" + toolResult(id, "Saved 1 file").dump() + "\n";
    }
    fake.answer(lines);
    fake.untilInterrupted(json{{"type", "result"}, {"subtype", "error_during_execution"}}.dump() +
                          "\n");
    chat->send("Convert it");
    waitForEnd();
    int steps = 0;
    for (const Item& item : chat->items()) {
        steps += item.kind == Kind::step;
    }
    EXPECT_EQ(steps, 6);
    ASSERT_FALSE(chat->items().empty());
    const Item& last = chat->items().back();
    EXPECT_EQ(last.kind, Kind::error);
    EXPECT_NE(last.text.find("with the same settings more than 3 times"), std::string::npos)
        << last.text;
}

TEST(ChatModel, HistoryToolComesFromTheToolRecords) {
    for (const auto& [name, tool] : std::vector<std::pair<std::string, std::optional<ToolID>>>{
             {"trim_video", ToolID::trimVideo},
             {"cut_video", ToolID::aiVideoEditor},
             {"change_volume", ToolID::boostVolume},
             {"make_ai_video", ToolID::aiVideo},
             {"audio_to_video", ToolID::audioToVideo},
             {"preview", std::nullopt},
             {"no_such_tool", std::nullopt},
         }) {
        EXPECT_EQ(ChatModel::historyTool(name), tool) << name;
    }
}

} // namespace
