// The server in this process with fake tools: calls, progress, cancellation, limits.
#include "WireTap.h"

#include "agent/AgentResult.h"
#include "agent/AgentServer.h"
#include "agent/Args.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace kestrova::agent {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test::WireTap;

// Holds the "wait" tool's calls until opened; counts how many run at once.
struct Gate {
    // Guards every field below; `changed` is notified when a call starts and when the gate opens.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int mostRunning = 0;
    // Counts calls that ever reached the gate and never goes down, unlike `running`, so a test can
    // wait for it without missing a short call.
    int started = 0;

    // Blocks the calling tool thread until the gate opens or its call is cancelled. It returns
    // normally in both cases, so the caller decides what follows: "wait" returns a text,
    // "failLate" throws.
    void pass(Reporter& reporter) {
        std::unique_lock hold(lock);
        ++started;
        mostRunning = std::max(mostRunning, ++running);
        changed.notify_all();
        while (!open && !reporter.isCancelled()) {
            // Cancelling a call doesn't notify `changed`, so the wait wakes every 5 ms to look at
            // the reporter again.
            changed.wait_for(hold, 5ms);
        }
        --running;
    }
    // Call this before cancelling or counting, otherwise the call may not have left the queue yet.
    // A failed ASSERT here only returns from this helper; the test itself goes on.
    void waitStarted(int count) {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, 10s, [&] { return started >= count; }));
    }
    // The gate stays open from here on: later "wait" calls pass straight through.
    void release() {
        std::lock_guard hold(lock);
        open = true;
        changed.notify_all();
    }
};

AgentResult textResult(std::string text) {
    AgentResult result;
    result.text = std::move(text);
    return result;
}

AgentTool tool(std::string name, std::function<AgentResult(const Args&, Reporter&)> run) {
    AgentTool t;
    t.name = std::move(name);
    // Copied from the field, because the parameter `name` has just been moved from.
    t.title = t.name;
    t.description = "A test tool.";
    t.run = std::move(run);
    return t;
}

// Builds the table the server looks its tools up in. The first function returns a reference into
// the vector, so it holds a shared_ptr that keeps the vector alive for as long as the table is.
ToolTable fakeTools(std::shared_ptr<Gate> gate) {
    auto tools = std::make_shared<std::vector<AgentTool>>();
    tools->push_back(tool("steps", [](const Args&, Reporter& r) {
        // Eleven steps report 0.0, 0.1 up to 1.0, which reach the client as percentages ending at
        // 100.
        for (int i = 0; i <= 10; ++i) {
            r.checkCancelled();
            r.progress(i / 10.0);
            if (i == 5) {
                r.status("Half way");
            }
        }
        return textResult("Saved 1 file:\n• /tmp/a/b.mp4");
    }));
    tools->push_back(tool("wait", [gate](const Args&, Reporter& r) {
        gate->pass(r);
        return textResult("waited");
    }));
    // The return type is spelled out because a body that only throws would deduce void, which
    // doesn't fit the function type of `run`.
    tools->push_back(tool("fail", [](const Args&, Reporter&) -> AgentResult {
        throw KestrovaError("That file has no sound.");
    }));
    // Fails only once it was cancelled: such a failure must stay silent.
    tools->push_back(tool("failLate", [gate](const Args&, Reporter& r) -> AgentResult {
        gate->pass(r);
        throw KestrovaError("Too late.");
    }));
    // Ignores cancellation for a while, as a blocking engine call might.
    tools->push_back(tool("stubborn", [gate](const Args&, Reporter&) {
        {
            // The lock is held only for the count. Kept through the sleep, it would block
            // waitStarted in the test for the whole 800 ms.
            std::lock_guard hold(gate->lock);
            ++gate->started;
            gate->changed.notify_all();
        }
        std::this_thread::sleep_for(800ms);
        return textResult("late");
    }));
    tools->push_back(
        tool("odd", [](const Args&, Reporter&) { return textResult("bad \xff byte"); }));
    return {[tools]() -> const std::vector<AgentTool>& { return *tools; },
            [] { return std::string("Use the fakes."); }};
}

json request(json id, const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", method}, {"params", params}};
}

json call(json id, const std::string& name, json extra = json::object()) {
    json params = {{"name", name}, {"arguments", json::object()}};
    // Merges at the top level of params, so `_meta` lands beside `arguments`; a key present in
    // both would be replaced by the one from extra.
    params.update(extra);
    return request(std::move(id), "tools/call", params);
}

// Members are destroyed in reverse order, so the server goes first, while the tap it writes to and
// the gate its calls wait on still exist. Keep it declared last.
struct Fixture {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    WireTap tap;
    AgentServer server;
    explicit Fixture(ServerLimits limits = {})
        : server(fakeTools(gate), tap.wire(), "1.2.3", limits) {}
    void send(const json& message) { server.handle(message.dump()); }
};

TEST(AgentServer, CallReportsProgressThatNeverGoesDownThenReplies) {
    Fixture f;
    f.send(call(1, "steps", {{"_meta", {{"progressToken", "p1"}}}}));
    double last = -1;
    int notifications = 0;
    // Notifications carry no id, so the first message that has one is the reply and ends the loop.
    for (;;) {
        const auto m = f.tap.next();
        ASSERT_TRUE(m);
        if (m->contains("id")) {
            EXPECT_EQ((*m)["id"], 1);
            EXPECT_EQ((*m)["result"]["isError"], false);
            EXPECT_EQ((*m)["result"]["content"][0]["text"], "Saved 1 file:\n• /tmp/a/b.mp4");
            break;
        }
        EXPECT_EQ((*m)["params"]["progressToken"], "p1");
        const double p = (*m)["params"]["progress"];
        // Strictly greater: a repeated value fails as well. Starting `last` at -1 lets the first
        // report of 0 through.
        EXPECT_GT(p, last);
        last = p;
        ++notifications;
    }
    EXPECT_EQ(last, 100);
    // One for each of the eleven steps; the lower bound leaves room for the "Half way" status.
    EXPECT_GE(notifications, 11);

    f.send(call(2, "steps"));
    const auto reply = f.tap.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], 2) << "no progress without a token";
}

TEST(AgentServer, CancellingANumericIdLeavesTheStringIdRunning) {
    Fixture f;
    f.send(call(7, "wait"));
    f.send(call("7", "wait"));
    f.gate->waitStarted(2);
    f.server.handle(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})");
    // No call has the id 99, so this must change nothing.
    f.server.handle(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
    f.gate->release();
    // The cancelled call leaves the gate too but must send nothing, so one reply remains, and its
    // id is still a string.
    const auto replies = f.tap.drain(500ms);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"], "7");
    EXPECT_TRUE(f.server.jobs().waitUntilIdle(5s));
}

TEST(AgentServer, SecondCallWithARunningIdIsRefusedAndTheFirstStillAnswers) {
    Fixture f;
    f.send(call(3, "wait"));
    f.gate->waitStarted(1);
    // The first call is still held at the gate, so the next message on the wire can only be the
    // refusal of this one.
    f.send(call(3, "steps"));
    const auto refused = f.tap.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["id"], 3);
    EXPECT_EQ((*refused)["error"]["code"], -32600);
    f.gate->release();
    const auto answered = f.tap.next();
    ASSERT_TRUE(answered);
    EXPECT_EQ((*answered)["result"]["content"][0]["text"], "waited");
    // Once answered, the id may be used again.
    f.send(call(3, "steps"));
    const auto again = f.tap.next();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["id"], 3);
    EXPECT_TRUE((*again).contains("result"));
}

TEST(AgentServer, ToolErrorsAreResultsButNotAfterCancellation) {
    Fixture f;
    f.send(call("e", "fail"));
    const auto failed = f.tap.next();
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["result"]["isError"], true);
    EXPECT_EQ((*failed)["result"]["content"][0]["text"], "That file has no sound.");

    f.send(call("late", "failLate"));
    // "fail" doesn't touch the gate, so a count of 1 means that failLate is inside it.
    f.gate->waitStarted(1);
    f.server.handle(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"late"}})");
    // Waiting for idle first means the tool has already thrown, so the silence checked next isn't
    // just a slow thread.
    EXPECT_TRUE(f.server.jobs().waitUntilIdle(5s));
    EXPECT_TRUE(f.tap.drain(200ms).empty());
}

TEST(AgentServer, WaitingAfterAStopIsBoundedAndTheStubbornCallStaysSilent) {
    Fixture f;
    f.send(call(1, "stubborn"));
    f.gate->waitStarted(1);
    f.server.jobs().cancelAll();
    // The tool sleeps 800 ms without looking at its reporter, so 100 ms runs out first and 5 s is
    // ample.
    EXPECT_FALSE(f.server.jobs().waitUntilIdle(100ms));
    EXPECT_TRUE(f.server.jobs().waitUntilIdle(5s));
    EXPECT_TRUE(f.tap.drain(100ms).empty());
}

TEST(AgentServer, GoingAwayWhileCallsRunLeavesNoCallThreadBehind) {
    // A call thread still running once the server is gone touches freed memory, which
    // ThreadSanitizer reports; every round ends some calls mid-run, some right after replying.
    for (int round = 0; round < 20; ++round) {
        // Eight calls share three slots: the even ids finish by themselves, the odd ones hold
        // their slot at the gate, and some may still be queued.
        auto f = std::make_unique<Fixture>(ServerLimits{.maxRunning = 3});
        for (int id = 0; id < 8; ++id) {
            f->send(call(id, id % 2 == 0 ? "steps" : "wait"));
        }
        f->gate->waitStarted(1);
        // The gate is never released, so calls held there can end only by being cancelled as the
        // server goes away.
        f.reset();
    }
}

TEST(AgentServer, CallsBeyondTheLimitWaitAndAllAnswer) {
    Fixture f(ServerLimits{.maxRunning = 2});
    for (int id = 1; id <= 5; ++id) {
        f.send(call(id, "wait"));
    }
    f.gate->waitStarted(2);
    // Gives a third call time to start if the limit were not kept; a correct server leaves
    // `started` at 2.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(f.gate->started, 2);
    f.gate->release();
    std::set<int> ids;
    for (int i = 0; i < 5; ++i) {
        const auto m = f.tap.next();
        ASSERT_TRUE(m);
        // Collected in a set, since calls on separate threads may answer in any order.
        ids.insert((*m)["id"].get<int>());
    }
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.gate->mostRunning, 2);
}

TEST(AgentServer, ACallWaitingForASlotCanBeCancelled) {
    Fixture f(ServerLimits{.maxRunning = 1});
    f.send(call(1, "wait"));
    f.gate->waitStarted(1);
    // The only slot is taken by call 1, so this one is still queued when its cancellation arrives.
    f.send(call(2, "steps"));
    f.server.handle(R"({"method":"notifications/cancelled","params":{"requestId":2}})");
    f.gate->release();
    const auto replies = f.tap.drain(300ms);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"], 1);
}

TEST(AgentServer, RepliesThatJsonCannotHoldAreRepairedNotDropped) {
    Fixture f;
    f.send(call(1, "odd"));
    const auto m = f.tap.next();
    ASSERT_TRUE(m);
    // The byte 0xFF can't occur in UTF-8, so it comes out as U+FFFD, the replacement character,
    // and the text around it survives.
    EXPECT_EQ((*m)["result"]["content"][0]["text"], "bad \xEF\xBF\xBD byte");
    // JSON has no NaN, so the value is written as null.
    EXPECT_EQ(Wire::serialise({{"v", std::nan("")}, {"p", "/a/b"}}), R"({"p":"/a/b","v":null})");
}

TEST(AgentServer, NestingBeyondTheLimitIsAParseError) {
    Fixture f(ServerLimits{.maxDepth = 8});
    // The message and its params object are two levels already, so depth 8 means six arrays inside
    // them.
    const auto nested = [](int depth) {
        return R"({"id":1,"method":"ping","params":{"x":)" + std::string(size_t(depth - 2), '[') +
               std::string(size_t(depth - 2), ']') + "}}";
    };
    f.server.handle(nested(8));
    const auto ok = f.tap.next();
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["result"], json::object());
    f.server.handle(nested(9));
    const auto refused = f.tap.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["code"], -32700);
    // The id is null although the line holds 1, because a message that can't be parsed has no id
    // to answer to.
    EXPECT_TRUE((*refused)["id"].is_null());
    // Brackets inside strings do not count.
    f.server.handle(R"({"id":2,"method":"ping","params":{"x":"[[[[[[[[[[[[[[[["}})");
    const auto text = f.tap.next();
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)["id"], 2);
}

TEST(AgentServer, RepliesEchoTheIdExactlyAsItCame) {
    struct Case {
        std::string line;
        std::string reply; // as written
    };
    const std::string outOfRange =
        R"("error":{"code":-32600,"message":"A number in this request is out of range."})";
    // Ids beyond 64 bits would lose digits if they passed through a double, so replies are
    // compared as raw text. A number too large for a double, such as 1e400, is refused under the
    // request's own id, even a string id with a quote and a brace that follows params. It becomes
    // a parse error with a null id when the id itself is out of range or the line is cut short.
    // For the batch, only the first reply is compared.
    for (const Case& c : std::vector<Case>{
             {R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})",
              R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})"},
             {R"({"id":-18446744073709551617 ,"method":"ping"})",
              R"({"id":-18446744073709551617,"jsonrpc":"2.0","result":{}})"},
             {R"([{"method":"ping","id":99999999999999999999999},{"id":2,"method":"ping"}])",
              R"({"id":99999999999999999999999,"jsonrpc":"2.0","result":{}})"},
             {R"({"id":7,"method":"ping","params":{"x":1e400}})",
              "{\"id\":7," + outOfRange + ",\"jsonrpc\":\"2.0\"}"},
             {R"({"params":{"x":[-1e999]},"id":"a\"}","method":"tools/call"})",
              "{" + outOfRange + R"(,"id":"a\"}","jsonrpc":"2.0"})"},
             {R"({"id":1e400,"method":"ping"})",
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
             {R"({"id":8,"method":"ping","params":{"x":1e400)",
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
         }) {
        SCOPED_TRACE(c.line);
        // A fresh server and tap for each case, so the batch's second reply can't be read as the
        // next case's answer.
        Fixture f;
        f.server.handle(c.line);
        EXPECT_EQ(f.tap.nextLine(), c.reply);
    }
    // A tool call answers from its own thread with the same digits.
    Fixture f;
    // This id is 2 to the power 65, too large for any 64-bit integer.
    f.server.handle(
        R"({"id":36893488147419103232,"method":"tools/call","params":{"name":"steps"}})");
    const auto line = f.tap.nextLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(R"({"id":36893488147419103232,"jsonrpc":"2.0","result":)", 0), 0u)
        << *line;
}

TEST(AgentServer, AClosedOutputIsReportedOnceAndLaterMessagesAreDropped) {
    // By default, writing to a pipe without a reader ends the process. With SIGPIPE ignored the
    // write fails instead, which lets the wire notice; the old handler is put back at the end.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    WireTap tap;
    std::atomic<int> closed = 0;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Wire wire;
    wire.open(fds[1], [&closed] { ++closed; });
    ::close(fds[0]);
    // The read end is already closed, so this first send fails and calls back; the second must not
    // call back again.
    wire.send({{"a", 1}});
    wire.send({{"a", 2}});
    EXPECT_EQ(closed, 1);
    ::close(fds[1]);
    std::signal(SIGPIPE, previous);
}

} // namespace
} // namespace kestrova::agent
