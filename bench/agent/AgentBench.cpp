// Agent server figures against a minimal stdio echo server: the time from starting the
// process to the initialize reply and the tools/list reply time (medians), and the idle
// memory.
//   kestrova_agent_bench <kestrova> <echo server> [runs]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts a server as a child process with pipes on its standard input and output, exchanges
// newline-ended JSON-RPC messages with it and times the replies. main measures the two commands
// one after the other through measure, which makes a new Server for each run, so each start time
// is that of a fresh process. Within a run, each send is followed by line, because a time is taken
// only once a whole reply line has arrived. A failed pipe or spawn, or a server that closes its
// output early, ends the whole benchmark with exit code 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    // Bytes already read beyond the last returned line, kept for the next call of line().
    std::string buffer;

    explicit Server(std::vector<std::string> argv) {
        int a[2];
        int b[2];
        if (::pipe(a) != 0 || ::pipe(b) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, a[0], 0);
        posix_spawn_file_actions_adddup2(&actions, b[1], 1);
        // The child must not keep the parent's ends: if it held a[1] open itself, its input would
        // never reach end of file and the destructor would wait forever.
        posix_spawn_file_actions_addclose(&actions, a[1]);
        posix_spawn_file_actions_addclose(&actions, b[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The pointers lead into argv's strings, so argv must stay unchanged until posix_spawn
        // returns. The null pointer marks the end of the list.
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            std::perror("spawn");
            std::exit(1);
        }
        // The parent then drops its copies of the child's ends. With b[1] still open here, read
        // would block instead of returning 0 once the child is gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(a[0]);
        ::close(b[1]);
        in = a[1];
        out = b[0];
    }
    // Closing the input comes first because it is the signal to finish: a server that reads to end
    // of file then exits and waitpid collects it.
    ~Server() {
        ::close(in);
        ::waitpid(pid, nullptr, 0);
        ::close(out);
    }
    void send(const std::string& line) {
        const std::string bytes = line + "\n";
        if (::write(in, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            std::perror("write");
            std::exit(1);
        }
    }
    // A reply may come in several reads, or two lines in one. With "a\nb" in the buffer this
    // returns "a" and keeps "b".
    std::string line() {
        for (;;) {
            if (const size_t end = buffer.find('\n'); end != std::string::npos) {
                std::string l = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return l;
            }
            char chunk[65536];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) {
                std::fprintf(stderr, "the server ended early\n");
                std::exit(1);
            }
            buffer.append(chunk, size_t(n));
        }
    }
    double rssMB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string l; std::getline(status, l);) {
            // The line's value is in kB and stod stops at the unit, so "VmRSS: 20480 kB" gives
            // 20.0.
            if (l.rfind("VmRSS:", 0) == 0) {
                return std::stod(l.substr(6)) / 1024.0;
            }
        }
        return 0;
    }
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double start = 0;
    double list = 0;
    double rss = 0;
};

// Needs at least one value. For an even count the two middle values are averaged: 1, 2, 3, 10
// gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of `runs` for the times, the last run's memory after a short idle.
Figures measure(const std::vector<std::string>& argv, int runs) {
    Figures f;
    std::vector<double> starts;
    std::vector<double> lists;
    for (int i = 0; i < runs; ++i) {
        // The clock starts before the constructor, so the start time includes making the pipes and
        // spawning.
        const auto t0 = Clock::now();
        Server server(argv);
        server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
        server.line();
        const auto t1 = Clock::now();
        server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
        server.line();
        const auto t2 = Clock::now();
        starts.push_back(ms(t1 - t0));
        lists.push_back(ms(t2 - t1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f.rss = server.rssMB();
    }
    f.start = median(starts);
    f.list = median(lists);
    return f;
}

void row(const char* name, double ours, double echo, const char* unit) {
    std::printf("agent %s: ours %.2f %s, echo %.2f %s, ratio %.1f\n", name, ours, unit, echo, unit,
                echo > 0 ? ours / echo : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <kestrova> <echo server> [runs]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, so "abc" and "0" both mean one run, which keeps
    // median's list non-empty.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    const Figures ours = measure({argv[1], "--mcp"}, runs);
    const Figures echo = measure({argv[2]}, runs);
    row("cold-start", ours.start, echo.start, "ms");
    row("tools-list", ours.list, echo.list, "ms");
    row("idle-rss", ours.rss, echo.rss, "MB");
    return 0;
}
