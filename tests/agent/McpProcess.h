#pragma once
// The real `kestrova --mcp` as a child with its standard input and output on pipes.

#include "WireTap.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrova::agent::test {

class McpProcess {
public:
    // `before` are arguments placed ahead of "--mcp"; its standard error goes to `errors`
    // when one is given. `program` defaults to the `kestrova` command.
    explicit McpProcess(const std::vector<std::string>& before = {},
                        const std::filesystem::path& errors = {},
                        const std::filesystem::path& program = {});
    // Kills the child if it still runs.
    ~McpProcess();
    McpProcess(const McpProcess&) = delete;
    McpProcess& operator=(const McpProcess&) = delete;

    pid_t pid() const { return m_pid; }
    void send(const std::string& line);
    // Bytes as they are, without a line feed.
    void write(const std::string& bytes);
    void sendMessage(const nlohmann::json& message) { send(message.dump()); }
    void closeInput();
    // Closes our end of its output, as a client that went away.
    void closeOutput();
    // The next output line, none after the time limit or at its end.
    std::optional<std::string> next(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // The next message that is not a progress notification.
    std::optional<nlohmann::json>
    nextReply(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // The exit status when it ended normally within `wait`; none otherwise (or on a signal).
    std::optional<int> waitExit(std::chrono::milliseconds wait);

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
    LineTap m_tap{-1};
};

} // namespace kestrova::agent::test
