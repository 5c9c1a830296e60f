/*
 * Runs real child processes to check how Process::run passes on lines, feeds input and ends a
 * child. Output reaches the test through the line handlers in Options, while the returned result
 * says how the run ended: exit code, signal, time-out, cancellation or overflow. Several tests
 * make a child that would hang or run on without end, so a broken stop shows up as a long or stuck
 * test.
 */
#include "core/Process.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace kestrova {
namespace {

TEST(Process, DeliversLinesOfBothPipesIncludingAPartialLastLine) {
    std::vector<std::string> out, err;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { out.push_back(line); };
    options.onStderr = [&](const std::string& line) { err.push_back(line); };
    options.input = "from stdin";
    // The shell here is the program under test's stand-in child, not a way to run text.
    const auto result =
        Process::run({"sh", "-c", "printf 'a\\nb'; printf 'x\\r\\n' >&2; cat; exit 3"}, options);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.succeeded());
    // The b has no line end of its own, so the input that cat writes after it joins the same line.
    // That last line has no line end either and is still delivered.
    EXPECT_EQ(out, (std::vector<std::string>{"a", "bfrom stdin"}));
    // The carriage return is removed along with the newline.
    EXPECT_EQ(err, std::vector<std::string>{"x"});
}

TEST(Process, ArgumentsAreNeverInterpretedByAShell) {
    std::vector<std::string> out;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { out.push_back(line); };
    Process::run({"echo", "$(id) ; rm -rf /"}, options);
    // A shell would have replaced $(id) and split the text at the semicolon.
    EXPECT_EQ(out, std::vector<std::string>{"$(id) ; rm -rf /"});
}

TEST(Process, CancellationAndTimeOutStopTheWholeGroup) {
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // The grandchild sleep keeps the pipes open; only a group kill ends the run.
    const auto result = Process::run({"sh", "-c", "sleep 30 & sleep 30"}, {}, context);
    canceller.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    Process::Options options;
    options.timeout = std::chrono::milliseconds(100);
    options.killGrace = std::chrono::milliseconds(100);
    // The shell ignores SIGTERM, so the polite stop after 100 ms has no effect and SIGKILL has to
    // follow once the grace time has passed.
    const auto stalled = Process::run({"sh", "-c", "trap '' TERM; sleep 30"}, options);
    EXPECT_TRUE(stalled.timedOut);
    EXPECT_EQ(stalled.signal, SIGKILL);
}

TEST(Process, MissingProgramIsAClearError) {
    EXPECT_THROW(Process::run({"/nonexistent/kestrova-helper"}, {}), KestrovaError);
    EXPECT_FALSE(Process::findOnPath("kestrova-no-such-program"));
    EXPECT_TRUE(Process::findOnPath("sh"));
}

TEST(Process, AChildThatIgnoresItsInputDoesNotTakeUsDown) {
    Process::Options options;
    options.input = std::string(4 << 20, 'x'); // far more than a pipe holds
    // The child exits without reading, so writing to the pipe fails. That must neither end this
    // process with SIGPIPE nor count as a failure of the run.
    const auto result = Process::run({"true"}, options);
    EXPECT_TRUE(result.succeeded());
}

TEST(Process, AThrowingLineHandlerStopsAndReapsTheChild) {
    pid_t child = 0;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        // The shell prints its own pid and exec keeps it, so this is the pid of the sleep that
        // follows.
        child = pid_t(std::stoi(line));
        throw Cancelled();
    };
    EXPECT_THROW(Process::run({"sh", "-c", "echo $$; exec sleep 30"}, options), Cancelled);
    ASSERT_GT(child, 0);
    // Signal 0 sends nothing and only tests whether the pid exists. A zombie still exists, so this
    // fails only after the child has been reaped.
    EXPECT_EQ(::kill(child, 0), -1) << "the child is neither running nor a zombie";
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, OutputPastItsLimitStopsTheChildAndIsNotKept) {
    size_t kept = 0;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { kept += line.size() + 1; };
    options.outputLimit = 100'000;
    // One endless line: without the limit the run never ends and its line grows unbounded.
    const auto endless = Process::run({"sh", "-c", "tr '\\0' a < /dev/zero"}, options);
    EXPECT_TRUE(endless.overflowed);
    EXPECT_FALSE(endless.succeeded());
    EXPECT_LE(kept, 100'000u + 65'536u);

    const auto small = Process::run({"sh", "-c", "echo fits"}, options);
    EXPECT_FALSE(small.overflowed);
    EXPECT_TRUE(small.succeeded());
}

// Whether `pid` is gone or a zombie nobody has reaped yet.
bool isEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The program name stands in parentheses and may itself contain a closing one, so the last is
    // searched for. The state letter comes two characters after it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(Process, AChildDiesWithTheProcessThatStartedIt) {
    std::vector<pid_t> pids;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        pids.push_back(pid_t(std::stoi(line)));
        if (pids.size() == 2) {
            ::kill(pids[0], SIGKILL);
        }
    };
    // Ends the run if the helper does not print the second pid that triggers the kill.
    options.timeout = std::chrono::seconds(20);
    const auto result = Process::run({KESTROVA_SPAWN_SLEEP}, options);
    EXPECT_EQ(result.signal, SIGKILL);
    ASSERT_EQ(pids.size(), 2u);
    const pid_t sleeper = pids[1];
    bool ended = false;
    // Waits up to 5 seconds, 100 rounds of 50 ms, since the sleeper may end slightly after its
    // parent.
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = isEnded(sleeper);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(sleeper, SIGKILL);
    }
    EXPECT_TRUE(ended) << "the grandchild outlived its killed parent";
}

} // namespace
} // namespace kestrova
