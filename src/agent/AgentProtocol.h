#pragma once
// The agent server's protocol: JSON-RPC 2.0 messages of the Model Context Protocol, one per
// line, in and out. handle() is fed the input lines in order, on one thread, and answers
// everything but "tools/call", which a subclass runs.

#include "AgentTool.h"
#include "Wire.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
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

class AgentProtocol {
public:
    // Newest first; the first is the answer to an unknown version.
    static const std::vector<std::string>& protocolVersions();

    AgentProtocol(ToolTable table, Wire& wire, std::string version, ServerLimits limits = {});
    virtual ~AgentProtocol();
    AgentProtocol(const AgentProtocol&) = delete;
    AgentProtocol& operator=(const AgentProtocol&) = delete;

    // One input line: blank lines are skipped, anything else is parsed and dispatched.
    void handle(std::string_view line);
    // The answer to a line that was too long to read.
    void refuseLine();

protected:
    // A "tools/call" request.
    virtual void call(const RequestId& id, const nlohmann::json& params) = 0;
    // A "notifications/cancelled" for `requestId`.
    virtual void cancelled(const nlohmann::json& requestId) = 0;

    void reply(const RequestId& id, nlohmann::json result);
    void error(const RequestId& id, int code, std::string message);

    const ToolTable m_table;
    Wire& m_wire;
    const ServerLimits m_limits;

private:
    // `text` is the message's own text, where the id's exact digits are read.
    void dispatch(const nlohmann::json& message, std::string_view text);
    // The reply to a line the parser refused: a number beyond the range of a double in
    // a request whose id is readable gets an error carrying that id; anything else is a
    // parse error without an id.
    void refuse(std::string_view line);

    const std::string m_version;
    std::optional<nlohmann::json> m_listed; // the "tools/list" answer, made once
};

} // namespace kestrova::agent
