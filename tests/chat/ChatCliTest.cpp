// Whole turns of the chat with the real Claude Code CLI, which talks to the stand-in model
// service of cli/service.mjs on 127.0.0.1 and calls the real `kestrova --mcp`. Run by
// cli/run.sh, which installs the pinned CLI and names the programs in the environment.

#include "TestSupport.h"

#include "chat/ChatModel.h"
#include "core/AppStore.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

using namespace kestrova;
using namespace kestrova::chat;
using Kind = Item::Kind;
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<Kind> kinds(const std::vector<Item>& items, size_t from = 0) {
    std::vector<Kind> list;
    for (size_t i = from; i < items.size(); ++i) {
        list.push_back(items[i].kind);
    }
    return list;
}

} // namespace

TEST(ChatWithClaudeCode, ToolCallsStopsAndNewSessions) {
    if (env("KESTROVA_CHAT_CLI").empty()) {
        GTEST_SKIP() << "run through tests/chat/cli/run.sh";
    }
    test::ScratchDir dir;
    const fs::path tone = dir / "tone.wav";
    fs::copy_file(
        test::fixture("chat-tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"}),
        tone);
    const fs::path longer = dir / "longer.wav";
    fs::copy_file(
        test::fixture("chat-long.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=900"}),
        longer);

    QProcess service;
    QProcessEnvironment serviceEnv = QProcessEnvironment::systemEnvironment();
    serviceEnv.insert("CHAT_AUDIO", QString::fromStdString(tone.string()));
    serviceEnv.insert("CHAT_LONG_AUDIO", QString::fromStdString(longer.string()));
    service.setProcessEnvironment(serviceEnv);
    service.start("node", {QString::fromStdString(env("KESTROVA_CHAT_SERVICE"))});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(test::waitFor([&] {
        service.waitForReadyRead(100);
        return service.canReadLine();
    }));
    const std::string port = service.readLine().trimmed().toStdString();
    ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + port).c_str(), 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test-dummy", 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);

    Settings::setString(Settings::kClaudePath, env("KESTROVA_CHAT_CLI"));
    Settings::setBool(Settings::kClaudeConsent, true);
    AppStore store(dir / "history.json");
    ChatModel chat(&store);
    chat.setServer(fs::path(env("KESTROVA_PROGRAM")));
    chat.refresh();
    ASSERT_TRUE(test::waitFor(
        [&] { return !std::holds_alternative<ClaudeLink::Checking>(chat.status()); }, 60000));
    ASSERT_TRUE(std::holds_alternative<ClaudeLink::Ready>(chat.status()));

    // A whole turn: streamed text, the tool's step, its file card, the closing text and note.
    chat.send("Convert my recording to MP3");
    ASSERT_TRUE(test::waitFor([&] { return !chat.isRunning(); }, 180000));
    const auto& items = chat.items();
    ASSERT_EQ(kinds(items), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::step, Kind::files,
                                               Kind::assistant, Kind::note}))
        << (items.empty() ? "" : items.back().text);
    EXPECT_EQ(items[1].text, "I'll convert it to **MP3**.");
    EXPECT_EQ(items[2].text, "Convert or extract audio");
    EXPECT_EQ(items[2].detail, "tone.wav");
    EXPECT_EQ(items[2].state, StepState::done);
    ASSERT_EQ(items[3].files.size(), 1u);
    EXPECT_EQ(items[3].files[0].path.extension(), ".mp3");
    EXPECT_TRUE(fs::is_regular_file(items[3].files[0].path));
    EXPECT_NE(items[3].files[0].facts.find("MP3"), std::string::npos);
    EXPECT_EQ(items[4].text, "Kestrova made an MP3 of your recording.");
    EXPECT_TRUE(items[5].text.starts_with("Done in ")) << items[5].text;
    EXPECT_NE(items[5].text.find("tokens of your Claude plan."), std::string::npos);
    EXPECT_TRUE(chat.hasSession());
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history()[0].tool, ToolID::convertAudio);

    // The next turn resumes the session; stopped during the tool call, it ends as stopped.
    const size_t before = items.size();
    chat.send("Now the LONGFILE one");
    ASSERT_TRUE(test::waitFor(
        [&] { return chat.items().size() > before + 2 && chat.items().back().kind == Kind::step; },
        120000));
    chat.stop();
    ASSERT_TRUE(test::waitFor([&] { return !chat.isRunning(); }, 30000));
    EXPECT_EQ(kinds(chat.items(), before),
              (std::vector<Kind>{Kind::user, Kind::assistant, Kind::step, Kind::note}))
        << chat.items().back().text;
    EXPECT_EQ(chat.items()[before + 2].failure, "Stopped");
    EXPECT_EQ(chat.items().back().text, "Stopped.");

    // A new chat starts a session Claude Code has never seen.
    chat.newChat();
    chat.send("Convert my recording to MP3");
    ASSERT_TRUE(test::waitFor([&] { return !chat.isRunning(); }, 180000));
    EXPECT_EQ(kinds(chat.items()), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::step,
                                                      Kind::files, Kind::assistant, Kind::note}))
        << chat.items().back().text;

    service.kill();
    service.waitForFinished();
}
