#include "Process.h"

#include "KestrovaError.h"
#include "Log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace kestrova::Process {
namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
};

struct Pipe {
    Fd read, write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw KestrovaError("Kestrova could not start a helper program.");
        }
        read.fd = fds[0];
        write.fd = fds[1];
    }
};

// Splits a byte stream into lines, carrying a partial line over to the next chunk.
struct LineSplitter {
    std::string pending;
    const std::function<void(const std::string&)>* sink;

    void feed(const char* data, size_t size) {
        // Nobody reads these lines: a long one must not pile up.
        if (!*sink) {
            return;
        }
        pending.append(data, size);
        size_t start = 0;
        for (size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            deliver(pending.substr(start, newline - start));
        }
        pending.erase(0, start);
    }
    void finish() {
        if (!pending.empty()) {
            deliver(pending);
            pending.clear();
        }
    }
    void deliver(std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (*sink) {
            (*sink)(line);
        }
    }
};

// Writing to a child that has closed its input raises SIGPIPE, whose default action ends
// the whole program. Blocked on this thread while a child runs; one that arrived is
// discarded before the old mask returns.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeBlock() {
        if (sigismember(&m_old, SIGPIPE)) {
            return;
        }
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
};

void waitFor(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Stops and reaps the child's group when run() leaves early (a line handler threw), so no
// child outlives its run or stays a zombie.
struct Reaper {
    pid_t pid;
    bool armed = true;
    ~Reaper() {
        if (!armed) {
            return;
        }
        ::kill(-pid, SIGKILL);
        int status = 0;
        waitFor(pid, status);
    }
};

// Everything the child needs, made before fork: between fork and exec it may only make
// async-signal-safe calls, since other threads may hold locks (malloc's too).
struct ChildSetup {
    fs::path program;
    std::string name;
    std::vector<char*> args;
    std::vector<char*> environment;
    char** childEnvironment = environ;
    const char* directory = nullptr;
};

void prepareChild(ChildSetup& setup, const std::vector<std::string>& argv, const Options& options) {
    setup.program = argv[0];
    if (argv[0].find('/') == std::string::npos) {
        setup.program = findOnPath(argv[0]).value_or(fs::path());
    }
    setup.name = fs::path(argv[0]).filename().string();
    if (setup.program.empty()) {
        Log::warning("spawn " + argv[0] + ": not found on PATH");
        throw KestrovaError("Kestrova could not start " + setup.name + ".");
    }
    for (const std::string& arg : argv) {
        setup.args.push_back(const_cast<char*>(arg.c_str()));
    }
    setup.args.push_back(nullptr);
    if (options.environment) {
        for (const std::string& entry : *options.environment) {
            setup.environment.push_back(const_cast<char*>(entry.c_str()));
        }
        setup.environment.push_back(nullptr);
        setup.childEnvironment = setup.environment.data();
    }
    setup.directory = options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
}

// The child's side of fork: wires its standard streams and executes the program. A failure
// is reported as errno on `errorFd`.
[[noreturn]] void execChild(const ChildSetup& setup, int inFd, int outFd, int errFd, int errorFd,
                            pid_t parent) {
    // Its own process group, so cancelling also stops the grandchildren it starts.
    ::setpgid(0, 0);
    // The child dies with us, also when we are killed or crash; a parent that died
    // before this line is caught by the check after it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    const int input = inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
        ::dup2(errFd, STDERR_FILENO) < 0 || (setup.directory && ::chdir(setup.directory) != 0)) {
        const int code = errno;
        [[maybe_unused]] const ssize_t n = ::write(errorFd, &code, sizeof code);
        ::_exit(127);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program.c_str(), setup.args.data(), setup.childEnvironment);
    const int code = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorFd, &code, sizeof code);
    ::_exit(127);
}

// Throws when the child reported that it could not execute the program.
void checkStarted(pid_t pid, Pipe& execError, const std::string& command, const std::string& name) {
    execError.write.reset();
    int startError = 0;
    ssize_t got = 0;
    while ((got = ::read(execError.read.fd, &startError, sizeof startError)) < 0 &&
           errno == EINTR) {
    }
    if (got > 0) {
        int status = 0;
        waitFor(pid, status);
        Log::warning("spawn " + command + ": " + std::strerror(startError));
        throw KestrovaError("Kestrova could not start " + name + ".");
    }
}

// Sends the stop signal once the run is cancelled, timed out or overflowed, and SIGKILL
// after the grace period.
struct Stopper {
    explicit Stopper(pid_t child) : pid(child) {}

    pid_t pid;
    Clock::time_point started = Clock::now();
    bool stopping = false; // the stop signal was sent; SIGKILL follows at killAt
    Clock::time_point killAt{};
    bool killed = false;

    void check(const Options& options, const RunContext& context, Result& result) {
        if (!stopping) {
            if (context.isCancelled()) {
                result.cancelled = true;
            } else if (options.timeout && Clock::now() - started > *options.timeout) {
                result.timedOut = true;
            }
            if (result.cancelled || result.timedOut || result.overflowed) {
                ::kill(-pid, options.stopSignal);
                killAt = Clock::now() + options.killGrace;
                stopping = true;
            }
        } else if (!killed && Clock::now() >= killAt) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
    }
};

// The parent's ends of the child's streams, pumped until both outputs close.
struct ChildStreams {
    ChildStreams(Pipe& outPipe, Pipe& errPipe, std::optional<Pipe>& inPipe, const Options& given,
                 Result& into)
        : out(outPipe), err(errPipe), in(inPipe), options(given), result(into) {}

    Pipe& out;
    Pipe& err;
    std::optional<Pipe>& in;
    const Options& options;
    Result& result;
    LineSplitter outLines{{}, &options.onStdout};
    LineSplitter errLines{{}, &options.onStderr};
    size_t written = 0;
    size_t outBytes = 0;
    char buffer[65536];

    bool open() const { return out.read.fd >= 0 || err.read.fd >= 0; }

    // Waits briefly for the streams and moves what is ready; false when poll failed.
    bool pumpOnce() {
        pollfd fds[3];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (out.read.fd >= 0) {
            outIndex = int(count);
            fds[count++] = {out.read.fd, POLLIN, 0};
        }
        if (err.read.fd >= 0) {
            errIndex = int(count);
            fds[count++] = {err.read.fd, POLLIN, 0};
        }
        if (in && in->write.fd >= 0) {
            inIndex = int(count);
            fds[count++] = {in->write.fd, POLLOUT, 0};
        }
        if (::poll(fds, count, 50) < 0 && errno != EINTR) {
            return false;
        }
        if (outIndex >= 0) {
            drain(fds[outIndex], out.read, outLines, &outBytes);
        }
        if (errIndex >= 0) {
            drain(fds[errIndex], err.read, errLines, nullptr);
        }
        if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            feedInput();
        }
        return true;
    }

    void drain(const pollfd& polled, Fd& fd, LineSplitter& lines, size_t* counted) {
        if (!(polled.revents & (POLLIN | POLLHUP | POLLERR))) {
            return;
        }
        const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n > 0 && counted) {
            *counted += size_t(n);
            if (options.outputLimit && *counted > *options.outputLimit) {
                // Past the limit the child is stopped; what it still writes is dropped.
                result.overflowed = true;
                return;
            }
        }
        if (n > 0) {
            lines.feed(buffer, size_t(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fd.reset();
        }
    }

    void feedInput() {
        const std::string& data = *options.input;
        if (written < data.size()) {
            const ssize_t n = ::write(in->write.fd, data.data() + written, data.size() - written);
            if (n > 0) {
                written += size_t(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                in->write.reset();
            }
        }
        if (written >= data.size()) {
            in->write.reset();
        }
    }
};

} // namespace

Result run(const std::vector<std::string>& argv, const Options& options,
           const RunContext& context) {
    if (argv.empty()) {
        throw KestrovaError("Kestrova could not start a helper program.");
    }
    const SigpipeBlock sigpipe;
    Pipe out, err;
    std::optional<Pipe> in;
    if (options.input) {
        in.emplace();
    }
    ChildSetup setup;
    prepareChild(setup, argv, options);
    const int inFd = in ? in->read.fd : -1;
    Pipe execError;
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        Log::warning("fork " + argv[0] + ": " + std::strerror(errno));
        throw KestrovaError("Kestrova could not start " + setup.name + ".");
    }
    if (pid == 0) {
        execChild(setup, inFd, out.write.fd, err.write.fd, execError.write.fd, parent);
    }
    checkStarted(pid, execError, argv[0], setup.name);
    Reaper reaper{pid};
    out.write.reset();
    err.write.reset();
    if (in) {
        in->read.reset();
        ::fcntl(in->write.fd, F_SETFL, O_NONBLOCK);
    }

    Result result;
    ChildStreams streams(out, err, in, options, result);
    Stopper stopper(pid);
    while (streams.open()) {
        stopper.check(options, context, result);
        if (!streams.pumpOnce()) {
            break;
        }
    }
    streams.outLines.finish();
    streams.errLines.finish();

    reaper.armed = false;
    int status = 0;
    waitFor(pid, status);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::optional<fs::path> kestrovaCommand() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        Log::warning("/proc/self/exe: " + error.message());
        return std::nullopt;
    }
    return findExecutable({self.parent_path() / "kestrova"}).value_or(self);
}

std::optional<fs::path> findExecutable(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0 &&
            fs::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return std::nullopt;
    }
    std::vector<fs::path> candidates;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            candidates.push_back(fs::path(folder) / name);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return findExecutable(candidates);
}

} // namespace kestrova::Process
