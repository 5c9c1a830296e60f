#include "StopSignals.h"

#include "core/Log.h"
#include "core/Output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace kestrova::app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A signal is at least 1, so 0 only ever means "stop watching".
constexpr unsigned char kStopWatching = 0;

// Made once and never closed: a handler already running on another thread when the
// default handlers come back may still write to it.
int stopPipe[2] = {-1, -1};

void onStopSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

bool openPipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
            Log::warning(std::string("stop signal pipe: ") + std::strerror(errno));
            return;
        }
        // A handler must never block, even on a full pipe.
        ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    });
    return stopPipe[0] >= 0;
}

void handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

StopSignals::StopSignals() {
    if (!openPipe()) {
        return;
    }
    m_watcher = std::jthread([] {
        unsigned char signal = kStopWatching;
        while (::read(stopPipe[0], &signal, 1) < 0 && errno == EINTR) {
        }
        if (signal == kStopWatching) {
            return;
        }
        PendingFile::removeAllBeforeExit();
        ::_exit(128 + signal);
    });
    handle(onStopSignal);
}

StopSignals::~StopSignals() {
    if (!m_watcher.joinable()) {
        return;
    }
    handle(SIG_DFL);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &kStopWatching, 1);
    m_watcher.join();
}

} // namespace kestrova::app
