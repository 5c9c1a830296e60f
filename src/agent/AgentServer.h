#pragma once
// The agent server: JSON-RPC 2.0 messages of the Model Context Protocol, one per line, in
// and out. handle() is fed the input lines in order, on one thread; each "tools/call" runs
// on a thread of its own, owned by the server, and replies through the Wire when done.

#include "AgentTool.h"
#include "Jobs.h"
#include "Wire.h"

#include "core/Workers.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::agent {

// The tools a server offers and the instructions it gives at "initialize". Both are read on
// demand, so a table that is costly to build does not hold up the start.
struct ToolTable {
    std::function<const std::vector<AgentTool>&()> tools;
    std::function<std::string()> instructions;

    // The real table of this program.
    static ToolTable standard();
    const AgentTool* find(std::string_view name) const;
};

// A request's id: its value (which call it is) and, for a number, the exact text it
// arrived as, which replies echo so that an integer wider than 64 bits keeps every digit.
struct RequestId {
    nlohmann::json value = nullptr;
    std::string numberText{}; // empty unless the id is a number
};

struct ServerLimits {
    // Calls beyond this wait for a running one to end.
    size_t maxRunning = 4;
    // Deeper JSON is refused as a parse error.
    size_t maxDepth = 64;
};

class AgentServer {
public:
    // Newest first; the first is the answer to an unknown version.
    static const std::vector<std::string>& protocolVersions();

    AgentServer(ToolTable table, Wire& wire, std::string version, ServerLimits limits = {});
    // Cancels the running calls and joins their threads.
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // One input line: blank lines are skipped, anything else is parsed and dispatched.
    void handle(std::string_view line);
    // The answer to a line that was too long to read.
    void refuseLine();

    Jobs& jobs() noexcept { return m_jobs; }

private:
    // `text` is the message's own text, where the id's exact digits are read.
    void dispatch(const nlohmann::json& message, std::string_view text);
    void call(const RequestId& id, const nlohmann::json& params);
    void runCall(const AgentTool& tool, nlohmann::json arguments,
                 std::optional<nlohmann::json> token, RequestId id, std::string key,
                 std::stop_source stop);
    void reply(const RequestId& id, nlohmann::json result);
    void error(const RequestId& id, int code, std::string message);
    // The reply to a line the parser refused: a number beyond the range of a double in
    // a request whose id is readable gets an error carrying that id; anything else is a
    // parse error without an id.
    void refuse(std::string_view line);

    const ToolTable m_table;
    Wire& m_wire;
    const std::string m_version;
    const ServerLimits m_limits;
    Jobs m_jobs;
    // Last: the call threads are joined before anything they use goes.
    Workers m_calls;
};

// Runs this process as the agent server on its standard streams (start-up, reader thread,
// signals, clean-up). Never returns: the process exits with status 0 at end of input, on
// SIGTERM, SIGINT or SIGHUP, or when its output is closed.
[[noreturn]] void runAgentServer(int argc, char** argv, std::string version);

} // namespace kestrova::agent
