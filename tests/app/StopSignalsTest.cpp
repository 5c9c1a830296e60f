/*
 * Checks the stop-signal watcher from both ends: a child process is ended by SIGTERM and its
 * folder looked at, then the signal handlers are read while a watcher lives and after it goes.
 */
#include "app/StopSignals.h"

#include "TestSupport.h"
#include "core/Output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// With no new action given, sigaction only reports the current one.
bool handledByDefault(int signal) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

TEST(StopSignals, AStopSignalRemovesPartialResultsAndEnds) {
    const test::ScratchDir folder;
    // Runs in a child process, which must end with 128 + 15 = 143; the long sleep only gives the
    // watcher time to end it.
    EXPECT_EXIT(
        {
            const StopSignals stops;
            const PendingFile pending(folder / "result.txt");
            std::ofstream(pending.tempPath()) << "half";
            ::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(60));
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(StopSignals, GoingAwayJoinsTheWatcherAndRestoresTheDefaults) {
    // A second watcher works after the first went.
    for (int round = 0; round < 2; ++round) {
        {
            const StopSignals stops;
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
                EXPECT_FALSE(handledByDefault(signal));
            }
        }
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            EXPECT_TRUE(handledByDefault(signal));
        }
    }
}

} // namespace
} // namespace kestrova::app
