#pragma once
// The agent server: the protocol with every "tools/call" run on a thread of its own, owned
// by the server, which replies through the Wire when done.

#include "AgentProtocol.h"
#include "Jobs.h"

#include "core/Workers.h"

#include <optional>
#include <stop_token>
#include <string>

namespace kestrova::agent {

class AgentServer : public AgentProtocol {
public:
    AgentServer(ToolTable table, Wire& wire, std::string version, ServerLimits limits = {});
    // Cancels the running calls and joins their threads.
    ~AgentServer() override;

    Jobs& jobs() noexcept { return m_jobs; }

protected:
    void call(const RequestId& id, const nlohmann::json& params) override;
    void cancelled(const nlohmann::json& requestId) override;

private:
    void runCall(const AgentTool& tool, nlohmann::json arguments,
                 std::optional<nlohmann::json> token, RequestId id, std::string key,
                 std::stop_source stop);

    Jobs m_jobs;
    // Last: the call threads are joined before anything they use goes.
    Workers m_calls;
};

// Runs this process as the agent server on its standard streams (start-up, reader thread,
// signals, clean-up). Never returns: the process exits with status 0 at end of input, on
// SIGTERM, SIGINT or SIGHUP, or when its output is closed. `--mcp-input <fd>` among the
// arguments names a descriptor whose bytes are read before standard input (the lines the
// quick front had not answered).
[[noreturn]] void runAgentServer(int argc, char** argv, std::string version);

} // namespace kestrova::agent
