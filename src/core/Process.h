#pragma once
// Child processes: an argument vector (never a shell), both pipes drained into lines with
// partial lines carried over, the whole process group stopped on cancel or time-out
// (SIGTERM, then SIGKILL after a grace period), exit status and signal reported. The child
// is killed when the thread that started it dies (it waits in run() until the child ends),
// so none outlives a killed or crashed Kestrova.

#include "RunContext.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::Process {

struct Options {
    // Called on the calling thread for each complete line (without the newline); a last
    // unterminated line is delivered at the end.
    std::function<void(const std::string&)> onStdout;
    std::function<void(const std::string&)> onStderr;
    // Written to the child's standard input, which is then closed. Absent: /dev/null.
    std::optional<std::string> input;
    std::optional<std::filesystem::path> workingDirectory;
    // The child's environment as "NAME=value" entries. Absent: this program's own.
    std::optional<std::vector<std::string>> environment;
    // Stops the child when it runs longer than this.
    std::optional<std::chrono::milliseconds> timeout;
    std::chrono::milliseconds killGrace{2000};
    // The first signal on cancel or time-out; SIGKILL follows after killGrace.
    int stopSignal = SIGTERM;
    // Stops the child, as a time-out does, once it has written more than this many bytes to
    // standard output; the rest is not read into memory.
    std::optional<size_t> outputLimit;
};

struct Result {
    int exitCode = -1; // when it exited normally
    int signal = 0;    // when a signal ended it
    bool timedOut = false;
    bool cancelled = false;
    bool overflowed = false; // standard output passed Options::outputLimit
    bool succeeded() const {
        return exitCode == 0 && signal == 0 && !timedOut && !cancelled && !overflowed;
    }
};

// Runs argv[0] (looked up on PATH when it has no slash) and waits for it. Cancellation of
// `context` stops the child; the caller decides whether to throw Cancelled. Throws
// KestrovaError when the program cannot be started.
Result run(const std::vector<std::string>& argv, const Options& options,
           const RunContext& context = {});

// The `kestrova` command beside this program's executable (the launcher, whose --mcp starts
// fast), else this executable; none when /proc/self/exe cannot be read.
std::optional<std::filesystem::path> kestrovaCommand();

// The first executable found among `candidates`, else none.
std::optional<std::filesystem::path>
findExecutable(const std::vector<std::filesystem::path>& candidates);

// `name` looked up on PATH, else none.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

} // namespace kestrova::Process
