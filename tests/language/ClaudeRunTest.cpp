/*
 * Checks how a Claude run is started, streamed, stopped and reported, and how plan limits are read
 * from its events and put into words. A run takes a request and two callbacks, one for events and
 * one for the end. The end callback fulfils a promise that the test waits on, and only then are
 * the collected results read. The plan usage tests start no process.
 */
#include "FakeClaude.h"

#include "language/ClaudeLink.h"
#include "language/ClaudeRun.h"

#include <gtest/gtest.h>

#include <future>

using namespace kestrova;
using Usage = ClaudeLink::PlanUsage;
namespace fs = std::filesystem;

namespace {

// What the callbacks of one run delivered; a status of -1 means that no exit has been reported
// yet.
struct Finished {
    std::vector<nlohmann::json> events;
    int status = -1;
    std::string errors;
    bool stopped = false;
};

// Turns the callback interface into a plain call: it blocks until the end callback has come, for
// 20 seconds at most, and a timeout is recorded as a test failure.
Finished runToEnd(ClaudeRun& run, const ClaudeRun::Request& request) {
    Finished finished;
    std::promise<void> done;
    run.start(
        request, [&](const nlohmann::json& event) { finished.events.push_back(event); },
        [&](int status, const std::string& errors, bool stopped) {
            finished.status = status;
            finished.errors = errors;
            finished.stopped = stopped;
            // Comes last, because the waiting thread may read the other fields as soon as the
            // promise is set.
            done.set_value();
        });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return finished;
}

TEST(ClaudeRun, ArgumentsEndWithTheSessionAndModel) {
    ClaudeRun::Request request{"/x/claude", "hi", "abc", false, std::nullopt, std::nullopt};
    auto args = ClaudeRun::arguments(request, "/w/kestrova-mcp.json");
    // Fifteen fixed arguments plus the session flag and its id make 17. The assertion keeps the
    // indexing below within range.
    ASSERT_EQ(args.size(), 17u);
    EXPECT_EQ(args[2], "stream-json");
    EXPECT_EQ(args[6], "");
    EXPECT_EQ(args[9], "/w/kestrova-mcp.json");
    EXPECT_EQ(args[12], "mcp__kestrova");
    EXPECT_EQ(args[14], ClaudeLink::kAppInstructions);
    EXPECT_EQ(args[15], "--session-id");
    EXPECT_EQ(args[16], "abc");
    request.resume = true;
    request.model = "";
    // Resuming swaps the flag at index 15 and keeps the length. An empty model adds nothing, just
    // like no model.
    EXPECT_EQ(ClaudeRun::arguments(request, "c")[15], "--resume");
    EXPECT_EQ(ClaudeRun::arguments(request, "c").size(), 17u);
    request.model = "opus";
    args = ClaudeRun::arguments(request, "c");
    // A named model adds two arguments after the session pair, which leaves the earlier positions
    // as they were.
    EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()),
              (std::vector<std::string>{"--model", "opus"}));
}

TEST(ClaudeRun, ReplaysStreamEventsInOrderIncludingAnUnterminatedLastLine) {
    test::FakeClaude fake;
    // Only JSON objects become events. The array and the string are valid JSON but are dropped, as
    // are the plain text and the blank line, which leaves three. The last object has no line feed
    // and must still be delivered when the output ends.
    fake.answer("{\"type\":\"system\",\"subtype\":\"init\"}\n[1,2]\n\"text\"\nnot json\n\n"
                "{\"type\":\"stream_event\",\"event\":{\"type\":\"message_start\"}}\n"
                "{\"type\":\"result\",\"result\":\"Done\"}");
    ClaudeRun run;
    const Finished finished =
        runToEnd(run, {fake.tool(), "Make a GIF", "id-1", false, "opus", std::nullopt});
    ASSERT_EQ(finished.events.size(), 3u);
    EXPECT_EQ(finished.events[0]["subtype"], "init");
    EXPECT_EQ(finished.events[2]["result"], "Done");
    EXPECT_EQ(finished.status, 0);
    EXPECT_FALSE(finished.stopped);
    EXPECT_EQ(fake.input(1), "Make a GIF");

    const auto argv = fake.argv(1);
    ASSERT_GE(argv.size(), 10u);
    // Index 9 is the same as in arguments(), so the recorded list does not include the tool's own
    // name.
    const fs::path config = argv[9];
    EXPECT_EQ(config, ClaudeLink::workFolder() / "kestrova-mcp.json");
    const auto json = nlohmann::json::parse(test::readFile(config));
    const fs::path command = json["mcpServers"]["kestrova"]["command"].get<std::string>();
    EXPECT_TRUE(command.is_absolute());
    // The server that Claude is told to start is the running program itself, with --mcp; in this
    // test that is the test binary.
    EXPECT_EQ(command, fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(json["mcpServers"]["kestrova"]["args"], nlohmann::json::array({"--mcp"}));
}

TEST(ClaudeRun, StopEndsTheRunAndStillReportsTheExit) {
    test::FakeClaude fake;
    fake.delay(30);
    ClaudeRun run;
    Finished finished;
    std::promise<void> done;
    run.start(
        {fake.tool(), "p", "id", false, std::nullopt, std::nullopt}, [](const nlohmann::json&) {},
        [&](int status, const std::string&, bool stopped) {
            finished.status = status;
            finished.stopped = stopped;
            done.set_value();
        });
    // Gives the fake time to start, so that stop meets a running process.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.stop();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The stopped flag is what tells this exit from a failure, since the status is non-zero in
    // both.
    EXPECT_TRUE(finished.stopped);
    EXPECT_NE(finished.status, 0);
}

TEST(PlanUsage, ReadsRateLimitEvents) {
    // The text is pasted in as it is, so it must be valid JSON or parse throws.
    const auto event = [](const std::string& info) {
        return nlohmann::json::parse("{\"type\":\"rate_limit_event\",\"rate_limit_info\":" + info +
                                     "}");
    };
    // An event without the info object gives no usage at all, while an empty one gives a usage
    // with the status "allowed".
    EXPECT_EQ(Usage::fromEvent(nlohmann::json::parse("{\"type\":\"rate_limit_event\"}")),
              std::nullopt);
    EXPECT_EQ(Usage::fromEvent(event("{}"))->status, "allowed");

    // The five-hour window has no reset time of its own, so the top-level 1000 is used. A
    // utilization that is not a number is ignored, not treated as an error.
    const auto topLevel = Usage::fromEvent(
        event("{\"rateLimitType\":\"five_hour\",\"resetsAt\":1000,\"unifiedWindows\":{"
              "\"seven_day\":{\"utilization\":\"high\"}}}"));
    EXPECT_EQ(topLevel->fiveHourReset, Usage::Time(std::chrono::seconds(1000)));
    EXPECT_EQ(topLevel->weekly, std::nullopt);

    const auto own = Usage::fromEvent(
        event("{\"rateLimitType\":\"five_hour\",\"resetsAt\":1000,\"unifiedWindows\":{"
              "\"five_hour\":{\"resetsAt\":2000}}}"));
    // The window's own 2000 wins over the top-level 1000.
    EXPECT_EQ(own->fiveHourReset, Usage::Time(std::chrono::seconds(2000)));

    // The top-level time is not passed on to the weekly window, nor taken for the five-hour one.
    const auto weekly = Usage::fromEvent(
        event("{\"rateLimitType\":\"seven_day\",\"resetsAt\":1000,\"unifiedWindows\":{}}"));
    EXPECT_EQ(weekly->weeklyReset, std::nullopt);
    EXPECT_EQ(weekly->fiveHourReset, std::nullopt);
}

TEST(PlanUsage, SummaryAndLimits) {
    Usage usage;
    EXPECT_EQ(usage.summary(), "Claude plan usage shows after your first request");
    usage.fiveHour = 0.424;
    usage.weekly = 0.1;
    EXPECT_EQ(usage.summary(), "Claude plan: 5-hour limit 42% used · weekly 10%");
    // Percentages round to the nearest whole number with halves going up: 42.4 gave 42, and 42.5
    // gives 43.
    usage.fiveHour = 0.425;
    EXPECT_EQ(usage.summary(), "Claude plan: 5-hour limit 43% used · weekly 10%");
    EXPECT_FALSE(usage.nearLimit());
    // With the other window unknown, 80% of the weekly limit is enough on its own.
    usage.fiveHour.reset();
    usage.weekly = 0.8;
    EXPECT_TRUE(usage.nearLimit());
    // Usage is at zero here, so the warning comes from the status alone. A warning is near the
    // limit but not yet limited.
    usage.weekly = 0;
    usage.status = "allowed_warning";
    EXPECT_TRUE(usage.nearLimit());
    EXPECT_FALSE(usage.limited());
    usage.status = "rejected";
    EXPECT_TRUE(usage.limited());

    EXPECT_EQ(Usage::time(std::nullopt), "");
    const auto now = std::chrono::system_clock::now();
    // find and rfind agree when there is at most one space and differ when there are more. That
    // tells the two formats apart without fixing the hour or the weekday.
    EXPECT_EQ(Usage::time(now).find(' '), Usage::time(now).rfind(' ')) << "today: time only";
    const std::string later = Usage::time(now + std::chrono::hours(24 * 3));
    EXPECT_NE(later.find(' '), later.rfind(' ')) << "another day: weekday first";
}

} // namespace
