// The real `kestrova --mcp` over pipes: the wire format, end of input, signals, clean-up.
#include "McpProcess.h"
#include "MediaFixtures.h"

#include "core/MediaPrep.h"
#include "core/Output.h"
#include "media/video/MediaPrepConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::agent {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test::McpProcess;

// The replies stand in the order they must arrive; an empty list means the server has to stay
// silent.
struct LineCase {
    std::string name;
    std::string line;
    std::vector<json> replies;
};

// covers() ignores keys that are not listed here, so the server may tell more about itself than
// its name and title.
json initializeReply(const std::string& id, const std::string& version) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"result",
             {{"protocolVersion", version},
              {"capabilities", {{"tools", {{"listChanged", false}}}}},
              {"serverInfo", {{"name", "kestrova"}, {"title", "Kestrova"}}}}}};
}

// The id is JSON so that nullptr can become null, the id of a reply to a line that could not be
// parsed.
json errorReply(json id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// With the default value, covers() accepts only an empty result object.
json result(json id, json value = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", value}};
}

// True when every key of `expected` is in `actual` with an equal value (objects compared
// the same way, anything else exactly, so 7 and "7" differ).
bool covers(const json& actual, const json& expected) {
    // Arrays are compared as a whole here, so an expected empty list of resources does not match a
    // filled one.
    if (!expected.is_object()) {
        return actual == expected;
    }
    if (!actual.is_object()) {
        return false;
    }
    for (const auto& [key, value] : expected.items()) {
        if (!actual.contains(key) || !covers(actual[key], value)) {
            return false;
        }
    }
    // An empty expected object would otherwise match any object, and a ping reply with unwanted
    // content would pass.
    return expected.empty() ? actual.empty() : true;
}

std::vector<LineCase> lineCases() {
    // A missing or null id makes a message a notification, which gets no reply even when its
    // method is known. One number in a batch silences the whole batch, including the valid ping
    // beside it. The 17 MiB line is well-formed JSON, so only its length can make it a parse
    // error. Names of 100,000 letters come back as their first 60 and an ellipsis.
    std::vector<LineCase> cases = {
        {"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {result(1)}},
        {"string id stays a string", R"({"id":"7","method":"ping"})", {result("7")}},
        {"numeric id stays a number", R"({"id":7,"method":"ping"})", {result(7)}},
        {"id null is a notification", R"({"id":null,"method":"ping"})", {}},
        {"initialize without params",
         R"({"id":"a","method":"initialize"})",
         {initializeReply("a", "2025-11-25")}},
        {"initialize with an unknown version",
         R"({"id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
         {initializeReply("a", "2025-11-25")}},
        {"not JSON", "this is not json", {errorReply(nullptr, -32700, "Parse error")}},
        {"a number", "42", {errorReply(nullptr, -32700, "Parse error")}},
        {"a string", R"("ping")", {errorReply(nullptr, -32700, "Parse error")}},
        {"batch of two",
         R"([{"id":1,"method":"ping"},{"id":2,"method":"ping"}])",
         {result(1), result(2)}},
        {"batch with a number", R"([1,{"id":3,"method":"ping"}])", {}},
        {"empty batch", "[]", {}},
        {"empty object", "{}", {}},
        {"no method", R"({"id":4})", {}},
        {"method not a string", R"({"id":4,"method":5})", {}},
        {"unknown method",
         R"({"id":5,"method":"tools/unknown"})",
         {errorReply(5, -32601, "Method not found: tools/unknown")}},
        {"tools/call without params",
         R"({"id":6,"method":"tools/call"})",
         {errorReply(6, -32602, "Unknown tool: ?")}},
        // A reply quotes a short part of what was sent, never a huge value.
        {"huge tool name",
         R"({"id":6,"method":"tools/call","params":{"name":")" + std::string(100'000, 'x') +
             R"("}})",
         {errorReply(6, -32602, "Unknown tool: " + std::string(60, 'x') + "…")}},
        {"huge method",
         R"({"id":5,"method":")" + std::string(100'000, 'm') + R"("})",
         {errorReply(5, -32601, "Method not found: " + std::string(60, 'm') + "…")}},
        {"hidden tool",
         R"({"id":6,"method":"tools/call","params":{"name":"make_ai_video"}})",
         {errorReply(6, -32602, "Unknown tool: make_ai_video")}},
        {"initialized notification", R"({"method":"notifications/initialized"})", {}},
        {"cancel of nothing",
         R"({"method":"notifications/cancelled","params":{"requestId":1}})",
         {}},
        {"blank line", "", {}},
        {"spaces and tabs", " \t  ", {}},
        {"carriage return", "{\"id\":8,\"method\":\"ping\"}\r", {result(8)}},
        {"resources",
         R"({"id":9,"method":"resources/list"})",
         {result(9, {{"resources", json::array()}})}},
        {"templates",
         R"({"id":9,"method":"resources/templates/list"})",
         {result(9, {{"resourceTemplates", json::array()}})}},
        {"prompts",
         R"({"id":9,"method":"prompts/list"})",
         {result(9, {{"prompts", json::array()}})}},
        {"log level",
         R"({"id":9,"method":"logging/setLevel","params":{"level":"debug"}})",
         {result(9)}},
        {"nested too deep", std::string(10000, '['), {errorReply(nullptr, -32700, "Parse error")}},
        {"longer than 16 MiB",
         "[\"" + std::string(size_t(17) << 20, 'x') + "\"]",
         {errorReply(nullptr, -32700, "Parse error")}},
    };
    // Each of these versions must come back as it was asked for, while the unknown 1999-01-01
    // above is answered with 2025-11-25.
    for (const char* version : {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}) {
        cases.push_back(
            {std::string("initialize ") + version,
             std::string(R"({"id":"a","method":"initialize","params":{"protocolVersion":")") +
                 version + "\"}}",
             {initializeReply("a", std::string(version))}});
    }
    return cases;
}

TEST(Protocol, EachLineGetsItsRepliesAndNothingElse) {
    // One process takes all the lines in turn, so a case that upsets the server also shows up in
    // the cases after it.
    McpProcess server;
    int sync = 0;
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        server.send(c.line);
        // A ping after each line marks where its replies end.
        const std::string mark = "sync-" + std::to_string(++sync);
        server.sendMessage(json{{"id", mark}, {"method", "ping"}});
        for (const json& expected : c.replies) {
            const auto line = server.next();
            ASSERT_TRUE(line);
            const json actual = json::parse(*line);
            EXPECT_TRUE(covers(actual, expected)) << *line;
        }
        const auto line = server.next();
        ASSERT_TRUE(line);
        // Compared exactly, not through covers(). A surplus reply to the case would be read here
        // in place of the ping's and fail, and because each mark has its own number, an answer to
        // an earlier ping cannot pass for this one.
        EXPECT_EQ(json::parse(*line), result(mark)) << "extra output";
    }
    server.send(R"({"id":"list","method":"tools/list"})");
    const auto list = server.nextReply();
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    for (const json& tool : (*list)["result"]["tools"]) {
        names.push_back(tool["name"]);
    }
    // Checked before front(), which must not be called on an empty vector.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "inspect_media");
    // The hidden tool is left out of the list as well as refused when called, as the table above
    // checks.
    EXPECT_EQ(std::count(names.begin(), names.end(), "make_ai_video"), 0);
    server.closeInput();
    EXPECT_EQ(server.waitExit(10s), 0);
}

// The progress token asks for notifications, which the tests below read to learn that the call is
// under way. Keys in extra are added to the arguments and replace those of the same name.
json compressCall(json id, const std::filesystem::path& file, const std::filesystem::path& out,
                  json extra = json::object()) {
    json arguments = {{"files", {file.string()}}, {"output_folder", out.string()}};
    arguments.update(extra);
    return {{"jsonrpc", "2.0"},
            {"id", std::move(id)},
            {"method", "tools/call"},
            {"params",
             {{"name", "compress_video"},
              {"arguments", arguments},
              {"_meta", {{"progressToken", "p"}}}}}};
}

TEST(Protocol, EndOfInputLetsTheRunningCallAnswerThenExits) {
    const auto clip = kestrova::test::media::clip();
    // Kept to show at the end that the source clip still has the same bytes.
    const auto before = kestrova::test::readFile(clip);
    kestrova::test::ScratchDir out;
    McpProcess server;
    // The test does not create made/here, so the call has to make both folders itself.
    server.sendMessage(compressCall(1, clip, out.path() / "made/here"));
    // Input is closed straight after the request, while the call has yet to answer; the server
    // must finish that work before it leaves.
    server.closeInput();
    std::optional<std::string> reply;
    // Progress notifications carry no id and are passed over, so what remains is the reply to the
    // call. The loop ends when next() has no further line to give.
    while (auto line = server.next(60s)) {
        if (json::parse(*line).contains("id")) {
            reply = line;
        }
    }
    ASSERT_TRUE(reply);
    const json message = json::parse(*reply);
    EXPECT_EQ(message["result"]["isError"], false) << *reply;
    // Paths travel with their slashes as they are.
    EXPECT_NE(reply->find((out.path() / "made/here").string()), std::string::npos) << *reply;
    // Searched in the raw line, because JSON also allows an escaped slash and parsing would turn
    // it back into a plain one.
    EXPECT_EQ(reply->find("\\/"), std::string::npos);
    EXPECT_EQ(server.waitExit(10s), 0);
    EXPECT_EQ(kestrova::test::readFile(clip), before);
}

// 20 seconds at 30 frames a second make 600 frames of 1280x720. The tests that stop or kill a
// server need an encode that is still running when their signal arrives.
std::filesystem::path longVideo() {
    return kestrova::test::fixture(
        "agent-long.mp4", kestrova::test::media::join(
                              {{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20"},
                               kestrova::test::media::kH264}));
}

// The names in `folder`.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        found.push_back(entry.path().filename().string());
    }
    return found;
}

TEST(Protocol, StopSignalsEndARunningCallSilentlyAtOnce) {
    const auto big = longVideo();
    const auto base = Output::tempFolder();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The folder name ends in the number of its owning process. This one belongs to a process
        // that has already ended, so the server may treat the folder as left over.
        const auto stale =
            base / ("Kestrova-prepared-agent-" + std::to_string(kestrova::test::endedProcess()));
        std::filesystem::create_directories(stale);
        kestrova::test::ScratchDir out;
        // Started after the stale folder exists, since the clean-up under test happens at start.
        McpProcess server;
        server.sendMessage(compressCall(1, big, out.path(), {{"hevc", true}, {"quality", "high"}}));
        // The first notification shows that the call is really running; a signal sent earlier
        // would only test an idle server.
        const auto first = server.next(60s);
        ASSERT_TRUE(first);
        ASSERT_EQ(json::parse(*first)["method"], "notifications/progress") << *first;
        EXPECT_FALSE(std::filesystem::exists(stale)) << "stale folders go at start";
        // Named after the live server, so it counts as that server's own folder. It is made after
        // the start and holds a subfolder, which means the stop has to remove a folder that is not
        // empty.
        const auto own = base / ("Kestrova-prepared-agent-" + std::to_string(server.pid()));
        std::filesystem::create_directories(own / "copy");

        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(server.pid(), signal), 0);
        EXPECT_EQ(server.waitExit(10s), 0);
        // Far less than the encode may take, so a server that finished its work before leaving
        // would be noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        // Progress written before the signal may still wait in the pipe and is allowed; only a
        // line with an id would be a reply.
        while (const auto line = server.next(1s)) {
            EXPECT_FALSE(json::parse(*line).contains("id")) << "no reply after a stop: " << *line;
        }
        EXPECT_FALSE(std::filesystem::exists(own));
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "no half-written result";
    }
}

// A client's last word is SIGKILL: whenever it comes, no file stands under a result name,
// and the next start removes what the killed run was writing.
TEST(Protocol, AKillLeavesNoResultAndTheNextStartRemovesItsPartial) {
    const auto big = longVideo();
    kestrova::test::ScratchDir out;
    {
        McpProcess server;
        server.sendMessage(compressCall(1, big, out.path(), {{"hevc", true}, {"quality", "high"}}));
        // Killed once the result is being written.
        while (std::filesystem::is_empty(out.path())) {
            const auto line = server.next(60s);
            ASSERT_TRUE(line);
            ASSERT_EQ(json::parse(*line)["method"], "notifications/progress") << *line;
        }
        ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
        // SIGKILL cannot be handled, so the process ends without an exit status of its own and
        // nullopt is expected instead of 0.
        EXPECT_EQ(server.waitExit(10s), std::nullopt);
    }
    const auto left = namesIn(out.path());
    // Without a leftover file the clean-up check at the end would prove nothing.
    EXPECT_FALSE(left.empty()) << "the killed run was writing";
    for (const std::string& name : left) {
        EXPECT_TRUE(name.starts_with(".kestrova-partial.")) << name;
    }

    McpProcess next;
    next.send(R"({"id":1,"method":"ping"})");
    // The answer shows that the new server is up, so its clean-up has to be done before it replies
    // for the first time.
    ASSERT_TRUE(next.next());
    // The ping names no folder, so the new server must find out by itself where the killed run was
    // writing.
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
}

// The work files of this user's runs in the temporary folder: partials and "kestrova-…".
std::vector<std::string> workFiles() {
    std::vector<std::string> found;
    // The whole temporary folder is searched, so files of another run at the same moment would be
    // counted too. The match respects case: the "Kestrova-prepared-agent-" folders are not
    // included.
    for (const std::string& name : namesIn(Output::tempFolder())) {
        if (name.starts_with("kestrova-") || name.starts_with(".kestrova-partial.")) {
            found.push_back(name);
        }
    }
    return found;
}

// A stop while a video renders takes its voice-over and picture files with it; a kill
// cannot, so the next start removes them.
TEST(Protocol, AStopLeavesNoWorkFileAndTheNextStartRemovesThoseOfAKill) {
    std::string script;
    // Twelve times ten words give a script of 120 words, which keeps the render going long enough
    // to be interrupted.
    for (int i = 0; i < 12; ++i) {
        script += "This sentence keeps the voice going for a while longer. ";
    }
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        kestrova::test::ScratchDir out;
        {
            McpProcess server;
            server.sendMessage(
                {{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "tools/call"},
                 {"params",
                  {{"name", "text_to_video"},
                   {"arguments", {{"script", script}, {"output_folder", out.path().string()}}},
                   {"_meta", {{"progressToken", "p"}}}}}});
            // Stopped once the voice-over is saved and the picture is being rendered.
            const auto rendering = [] {
                const auto files = workFiles();
                // Partials begin with a dot, so they do not count here; only a video under a
                // "kestrova-" name does.
                return std::count_if(files.begin(), files.end(), [](const std::string& name) {
                           return name.starts_with("kestrova-") && name.ends_with(".mp4");
                       }) > 0;
            };
            const auto start = std::chrono::steady_clock::now();
            while (!rendering()) {
                // The only way out if no such video ever appears, as a silent server would
                // otherwise keep the loop going.
                ASSERT_LT(std::chrono::steady_clock::now() - start, 120s);
                // The short wait paces the checks of the folder and also takes notifications out
                // of the pipe while the render goes on.
                const auto line = server.next(20ms);
                if (line) {
                    ASSERT_FALSE(json::parse(*line).contains("id")) << "finished too soon";
                }
            }
            ASSERT_EQ(::kill(server.pid(), signal), 0);
            // SIGTERM can be handled and must end in status 0, while SIGKILL leaves no status.
            EXPECT_EQ(server.waitExit(10s), signal == SIGTERM ? std::optional(0) : std::nullopt);
        }
        if (signal == SIGTERM) {
            // Checked with no new server started: after a stop, the stopped process itself has to
            // have cleaned up.
            EXPECT_EQ(workFiles(), std::vector<std::string>{});
        } else {
            EXPECT_FALSE(workFiles().empty()) << "the killed run was writing";
            McpProcess next;
            next.send(R"({"id":1,"method":"ping"})");
            ASSERT_TRUE(next.next());
            EXPECT_EQ(workFiles(), std::vector<std::string>{});
        }
        // The call never finished, so the output folder must be empty after either signal.
        EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    }
}

TEST(Protocol, AClosedOutputEndsTheSessionWithStatusZero) {
    // "--mcp" wins wherever it stands among other arguments.
    McpProcess server({"--tool", "trimVideo"});
    server.send(R"({"id":1,"method":"ping"})");
    // Shows that the session works before its output is taken away.
    ASSERT_TRUE(server.next());
    server.closeOutput();
    // Input is still open, so the server learns that nobody is listening only when it tries to
    // answer this ping. Writing to a pipe without a reader raises SIGPIPE or fails with EPIPE, and
    // neither may turn into a bad exit status.
    server.send(R"({"id":2,"method":"ping"})");
    EXPECT_EQ(server.waitExit(10s), 0);
}

TEST(Protocol, StandardErrorStaysQuietWithoutARuntimeFolder) {
    // Claude Code logs every line on a server's standard error as an error.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the variable is removed.
    const std::optional<std::string> saved =
        runtime ? std::optional<std::string>(runtime) : std::nullopt;
    ::unsetenv("XDG_RUNTIME_DIR");
    kestrova::test::ScratchDir dir;
    {
        // A child process takes its environment when it starts, so the variable has to be gone by
        // now.
        McpProcess server({}, dir.path() / "errors.txt");
        server.send(R"({"id":1,"method":"initialize"})");
        server.send(R"({"id":2,"method":"tools/list"})");
        ASSERT_TRUE(server.nextReply());
        ASSERT_TRUE(server.nextReply());
        server.closeInput();
        EXPECT_EQ(server.waitExit(10s), 0);
    }
    // A variable that was not set before stays unset, which is not the same as setting it to an
    // empty string.
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    }
    const std::string errors = kestrova::test::readFile(dir.path() / "errors.txt");
    // Qt warns under this name when it has no runtime folder. Only that warning is looked for; the
    // whole text is printed if it turns up.
    EXPECT_EQ(errors.find("QStandardPaths"), std::string::npos) << errors;
}

} // namespace
} // namespace kestrova::agent
