// The quick front of `kestrova --mcp`: what it answers itself, what it hands over, and that
// it answers exactly as the full server would.
#include "McpProcess.h"

#include "agent/AgentTools.h"
#include "agent/QuickFront.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace kestrova::agent {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test::McpProcess;

// The full program is expected in the same folder as the quick one, under a fixed name.
std::filesystem::path fullProgram() {
    return std::filesystem::path(KESTROVA_BINARY).parent_path() / "kestrova-full";
}

TEST(QuickFront, HandsOverCallsAndBatchesOnly) {
    // True means the line goes to the full server. The method must be a string equal to
    // "tools/call": "tools/callx" and an object that merely contains the text both stay with the
    // front. A batch goes over even when it holds nothing but a ping, while broken and empty lines
    // do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x"}})", true},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", true},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", false},
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", false},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/callx"})", false},
        {R"({"method":{"name":"tools/call"}})", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& [line, full] : cases) {
        EXPECT_EQ(needsFullServer(line), full) << line;
    }
}

TEST(QuickFront, TheCatalogKeepsEveryToolDefinition) {
    // Takes the tools to JSON and back, so a field lost on either way shows up as a different
    // definition. The order has to survive too, since the tools are compared by index.
    const std::vector<AgentTool> tools = readCatalog(catalogJson(AgentTools::all())).tools;
    ASSERT_EQ(tools.size(), AgentTools::all().size());
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].definition(), AgentTools::all()[i].definition()) << tools[i].name;
    }
}

// The replies of one program to lines answered without a tool call.
std::vector<json> answers(const std::filesystem::path& program) {
    McpProcess server({}, {}, program);
    // The tools/list id has 30 digits, more than a 64-bit integer can hold, so both programs must
    // also agree on what becomes of such a number.
    const std::vector<std::string> lines = {
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"tools/list"})",
        R"({"jsonrpc":"2.0","id":"p","method":"ping"})",
        R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})",
        R"({"jsonrpc":"2.0","id":5,"method":"no/such"})",
        "{not json",
    };
    std::vector<json> replies;
    for (const std::string& line : lines) {
        server.send(line);
    }
    // Seven lines give six replies: the initialized notification gets none, and the broken line
    // gets an error.
    for (int i = 0; i < 6; ++i) {
        const auto line = server.next();
        // GoogleTest allows ASSERT only in functions that return void, so a missing line is
        // recorded here and the loop is left by hand.
        EXPECT_TRUE(line);
        if (!line) {
            break;
        }
        replies.push_back(json::parse(*line));
    }
    server.closeInput();
    EXPECT_EQ(server.waitExit(10s), 0);
    return replies;
}

TEST(QuickFront, AnswersAsTheFullServerDoes) {
    const auto front = answers(KESTROVA_BINARY);
    const auto full = answers(fullProgram());
    // Guards the index below, and keeps two lists that are short in the same way from passing as
    // equal.
    ASSERT_EQ(front.size(), 6U);
    EXPECT_EQ(front, full);
    // The second reply belongs to tools/list, because the notification sent before it has none.
    EXPECT_GE(front[1]["result"]["tools"].size(), 30U);
}

// The libraries a running process has mapped.
std::string mappedLibraries(pid_t pid) {
    // Linux lists the path of each mapped file here, so a loaded library can be found by its name.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

TEST(QuickFront, LoadsNoEngineUntilTheFirstCallThenHandsOverEverythingUnanswered) {
    McpProcess server;
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    ASSERT_TRUE(server.nextReply());
    // Taken after the first reply, when the program has started and answered but has not yet seen
    // a call.
    const std::string idle = mappedLibraries(server.pid());
    for (const char* engine : {"libavcodec", "libvips", "libQt6Gui", "libopencv", "libespeak"}) {
        EXPECT_EQ(idle.find(engine), std::string::npos) << engine;
    }
    // A call, a ping after it in the same write and a line split across two writes: all
    // answered once, by the full server, in the same process.
    server.write(
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_voices","arguments":{}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
        "\n"
        R"({"jsonrpc":"2.0","id":4,)");
    // Finishes the line for id 4 that write() left open. The hand-over must therefore carry along
    // half a line as well as the complete ones behind the call.
    server.send(R"("method":"ping"})");
    // Kept by id, so the test does not depend on whether the call or the pings are answered first.
    std::map<int, json> replies;
    for (int i = 0; i < 3; ++i) {
        const auto reply = server.nextReply();
        ASSERT_TRUE(reply);
        replies[(*reply)["id"].get<int>()] = *reply;
    }
    // A result without isError counts as a success.
    EXPECT_FALSE(replies[2]["result"].value("isError", false)) << replies[2].dump();
    EXPECT_EQ(replies[3]["result"], json::object());
    EXPECT_EQ(replies[4]["result"], json::object());
    // Looks at the same process number as before: the engine is now mapped there, so the full
    // server took over that process and did not start beside it.
    EXPECT_NE(mappedLibraries(server.pid()).find("libavcodec"), std::string::npos);
    server.closeInput();
    EXPECT_EQ(server.waitExit(10s), 0);
}

TEST(QuickFront, AStopBeforeAnyCallEndsWithStatusZero) {
    McpProcess server;
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    // Waiting for the reply makes sure the program is running and reading before the signal is
    // sent.
    ASSERT_TRUE(server.nextReply());
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.waitExit(10s), 0);
}

// The stop lands at times spread over the hand-over: before, during and after the full
// program's start; the launcher's promise of status 0 holds at every one.
TEST(QuickFront, AStopDuringTheHandOverEndsWithStatusZero) {
    // Milliseconds between the call and the stop. Each delay gets a fresh server, because a
    // process hands over only once.
    for (const int delay : {2, 8, 20, 40, 70, 110, 160, 230, 300}) {
        McpProcess server;
        server.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
        ASSERT_TRUE(server.nextReply());
        server.send(
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_voices","arguments":{}}})");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(server.pid(), SIGTERM);
        // Whether the call was answered is left open, as that depends on the moment of the stop;
        // only the exit status is fixed.
        EXPECT_EQ(server.waitExit(10s), 0) << "stopped " << delay << " ms after the call";
    }
}

} // namespace
} // namespace kestrova::agent
