#pragma once
// One chat turn of Claude Code in its streaming JSON mode, with Kestrova's own tools
// connected over MCP, and the plan usage it reports. The run's events are JSON objects in
// output order; the chat hops them to the GUI thread.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace kestrova {

namespace ClaudeLink {

// Appended to Claude Code's system prompt in chat runs.
extern const char* const kAppInstructions;

// Writes "kestrova-mcp.json" into the chat's working folder, naming `server` (by default the
// running executable, resolved through /proc/self/exe) with "--mcp", and returns its path. Replaced
// whole, never left half-written. Throws KestrovaError.
std::filesystem::path mcpConfig(const std::optional<std::filesystem::path>& server = {});

// The plan usage of one rate-limit event.
struct PlanUsage {
    using Time = std::chrono::system_clock::time_point;
    std::string status = "allowed";
    std::optional<double> fiveHour; // fraction of the window used
    std::optional<Time> fiveHourReset;
    std::optional<double> weekly;
    std::optional<Time> weeklyReset;
    Time seen;
    bool operator==(const PlanUsage&) const = default;

    // None when the event has no "rate_limit_info" object; bad fields read as absent.
    static std::optional<PlanUsage> fromEvent(const nlohmann::json& event);
    bool limited() const { return status == "rejected"; }
    bool nearLimit() const;
    // "Claude plan: 5-hour limit 42% used, resets 3:05 PM · weekly 10%".
    std::string summary() const;
    // "h:mm AM/PM" today, else the short weekday first; empty for none.
    static std::string time(const std::optional<Time>& when);
};

} // namespace ClaudeLink

// One run. Callbacks come on the run's own reader thread: every event in output order (the
// last line counts without a final line feed), then onExit exactly once. The destructor
// stops the run and waits for it.
class ClaudeRun {
public:
    struct Request {
        std::filesystem::path claude;
        std::string prompt;
        std::string sessionID;
        bool resume = false;
        std::optional<std::string> model;            // absent or empty: Claude Code's default
        std::optional<std::filesystem::path> server; // the agent server; absent: this program
    };
    using OnEvent = std::function<void(const nlohmann::json& event)>;
    // The exit status (128 + signal when a signal ended it), standard error, and whether
    // stop() was called.
    using OnExit = std::function<void(int status, const std::string& errors, bool stopped)>;

    ClaudeRun() = default;
    ~ClaudeRun();
    ClaudeRun(const ClaudeRun&) = delete;
    ClaudeRun& operator=(const ClaudeRun&) = delete;

    static std::vector<std::string> arguments(const Request& request,
                                              const std::filesystem::path& config);

    // Writes the MCP configuration and starts Claude Code with the prompt on standard input.
    // Throws KestrovaError when the configuration cannot be written; a tool that cannot
    // start ends in onExit with status 127.
    void start(const Request& request, OnEvent onEvent, OnExit onExit);
    // Asks Claude Code to end as a Control-C does (SIGINT, SIGKILL 3 s later); onExit still
    // comes.
    void stop();

private:
    std::mutex m_lock;
    bool m_stopped = false;
    std::stop_source m_stop;
    std::jthread m_thread;
};

} // namespace kestrova
