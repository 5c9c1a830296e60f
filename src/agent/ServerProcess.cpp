// The agent server as a process: standard streams, the reader thread, signals and exit.
#include "AgentServer.h"
#include "LineReader.h"

#include "core/Log.h"
#include "core/MediaPrep.h"
#include "core/Output.h"
#include "media/video/MediaPrepConvert.h"

#include "captions/CaptionFont.h"

#include <QGuiApplication>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrova::agent {
namespace {

constexpr size_t kServerMaxLineBytes = size_t(16) * 1024 * 1024;
constexpr size_t kReaderStack = size_t(1024) * 1024;

// End of input lets the running calls finish; a stop cancels them and ends at once.
enum class Ending { Drain = 1, Stop };

// Ends the process after its calls (or at once on a stop: a client stopping its server
// sends SIGKILL a fraction of a second after SIGTERM), removes this process's partial
// results and converted inputs, and exits without running static destructors, which would
// race tool threads that are still unwinding.
[[noreturn]] void exitAfterCalls(Jobs& jobs, Ending ending) {
    static std::mutex exiting;
    if (ending == Ending::Stop) {
        jobs.cancelAll();
    } else {
        jobs.waitUntilIdle();
    }
    exiting.lock();
    PendingFile::removeAllBeforeExit();
    MediaPrep::cleanUp();
    ::_exit(0);
}

struct Reader {
    AgentServer* server = nullptr;
    int handedOver = -1; // the quick front's unanswered input, read first
};

void* readerMain(void* data) {
    const Reader& reader = *static_cast<Reader*>(data);
    AgentServer& server = *reader.server;
    std::vector<int> fds;
    if (reader.handedOver >= 0) {
        fds.push_back(reader.handedOver);
    }
    fds.push_back(STDIN_FILENO);
    readLines(
        fds, kServerMaxLineBytes,
        [&server](std::string_view line) {
            server.handle(line);
            return true;
        },
        [&server] { server.refuseLine(); });
    exitAfterCalls(server.jobs(), Ending::Drain);
}

// The descriptor after "--mcp-input", when it is an open one other than the standard three.
int handedOverInput(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--mcp-input") {
            continue;
        }
        int fd = -1;
        const std::string_view text(argv[i + 1]);
        const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), fd);
        if (fault != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO ||
            ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            Log::warning("ignoring --mcp-input " + std::string(text));
            return -1;
        }
        return fd;
    }
    return -1;
}

} // namespace

void runAgentServer(int argc, char** argv, std::string version) {
    // Termination signals are blocked in every thread and taken by one waiting thread, so
    // they never interrupt a tool; a closed output is a write error, not a SIGPIPE death.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Only the Wire writes to the real standard output; everything else printed to
    // descriptor 1 lands on standard error.
    const int protocolOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // Never a window: the offscreen platform needs no display (and a stale DISPLAY cannot
    // stop the server), unless the person chose a platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Pictures and caption text are drawn with QtGui; no window is ever shown.
    auto* app = new QGuiApplication(argc, argv);
    captions::registerBundled();

    // Lives until _exit, like everything the threads below use.
    auto* wire = new Wire();
    auto* server = new AgentServer(ToolTable::standard(), *wire, std::move(version));
    wire->open(protocolOut, [] { ::kill(::getpid(), SIGTERM); });
    MediaPrep::useAgentFolder();
    PendingFile::removeStale();

    std::thread([stops, server] {
        int signal = 0;
        sigwait(&stops, &signal);
        Log::info("stopping on signal " + std::to_string(signal));
        exitAfterCalls(server->jobs(), Ending::Stop);
    }).detach();

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kReaderStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t reader{};
    auto* input = new Reader{server, handedOverInput(argc, argv)};
    if (pthread_create(&reader, &attributes, readerMain, input) != 0) {
        Log::warning("the reader thread could not start");
        exitAfterCalls(server->jobs(), Ending::Drain);
    }
    pthread_attr_destroy(&attributes);

    app->exec();
    exitAfterCalls(server->jobs(), Ending::Drain);
}

} // namespace kestrova::agent
