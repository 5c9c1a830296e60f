// The real `kestrova` window as a process: what its start removes and how a stop signal
// ends it.
#include "TestSupport.h"

#include "core/Output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child's status once it ended within `wait`; none otherwise.
std::optional<int> waitFor(pid_t pid, std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
    return status;
}

TEST(WindowProcess, ItsStartRemovesStalePartialsAndAStopSignalEndsIt) {
    const test::ScratchDir scratch;
    // Its own single-instance socket, so no other window takes the launch.
    const fs::path runtime = scratch / "run";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const fs::path partial = scratch / ".kestrova-partial.clip compressed.mp4";
    test::writeFile(partial, "half");
    const fs::path journals = Prefs::dataFolder() / "Partials";
    fs::create_directories(journals);
    test::writeFile(journals / (std::to_string(test::endedProcess()) + "-1"),
                    partial.string() + '\0');

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(KESTROVA_BINARY, KESTROVA_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fs::exists(partial) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(fs::exists(partial));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto status = waitFor(pid, 10s);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by its own hand, not by the signal";
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
}

} // namespace
} // namespace kestrova
