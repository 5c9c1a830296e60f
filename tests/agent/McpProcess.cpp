/*
 * Spawns the program with “--mcp” and talks to it line by line. Requests go out through send and
 * write, replies come back through the line tap on the output pipe, and waitExit polls for the
 * end. The waitExit method and the destructor share m_reaped, so that the child is collected just
 * once.
 */
#include "McpProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrova::agent::test {

McpProcess::McpProcess(const std::vector<std::string>& before, const std::filesystem::path& errors,
                       const std::filesystem::path& program) {
    int in[2];
    int out[2];
    // Close-on-exec keeps the pipe ends themselves out of the child, which gets just the dup2
    // copies. If it inherited our end of its own input, closeInput would never give it an end of
    // file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<std::string> args = {program.empty() ? std::string(KESTROVA_BINARY)
                                                     : program.string()};
    args.insert(args.end(), before.begin(), before.end());
    args.push_back("--mcp");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must be complete by now and outlive the
    // spawn.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("spawn");
    }
    // The child's ends are closed here too; while our copy of out[1] stayed open, reading m_out
    // would never reach its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    m_tap = LineTap(m_out);
    // Our writes to a child that has gone must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
}

McpProcess::~McpProcess() {
    // Once the child has been collected, its process number may belong to another process and must
    // not be killed.
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeInput();
    closeOutput();
}

void McpProcess::send(const std::string& line) {
    write(line + "\n");
}

void McpProcess::write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
        // A child that has gone shows up here as a failed write; the remaining bytes are dropped
        // without an error.
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

void McpProcess::closeInput() {
    // The -1 makes a second call harmless, as when a test closes the input and the destructor
    // follows.
    if (m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
}

void McpProcess::closeOutput() {
    if (m_out >= 0) {
        ::close(m_out);
        m_out = -1;
    }
}

std::optional<std::string> McpProcess::next(std::chrono::milliseconds wait) {
    return m_tap.next(wait);
}

std::optional<nlohmann::json> McpProcess::nextReply(std::chrono::milliseconds wait) {
    // One deadline covers the whole call, so progress messages can't prolong it: with 60 s allowed
    // and one arriving after 20 s, 40 s remain.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = next(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!line) {
            return std::nullopt;
        }
        // Throws when the line is not JSON, so stray text on the child's standard output fails the
        // test.
        auto message = nlohmann::json::parse(*line);
        if (message.value("method", "") != "notifications/progress") {
            return message;
        }
    }
    return std::nullopt;
}

std::optional<int> McpProcess::waitExit(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The status is handed out once: after the child has been collected, a further call returns
    // none at once.
    while (!m_reaped) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return std::nullopt;
        }
        // Checked after waitpid, so even a wait of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

} // namespace kestrova::agent::test
