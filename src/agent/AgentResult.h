#pragma once
// What a tool body gives back: the text (and saved files) the agent reads.

#include <nlohmann/json.hpp>

namespace kestrova::agent {

struct AgentResult {
    // The "tools/call" result object: {"content": [...], "isError": false}.
    nlohmann::json json() const;
};

} // namespace kestrova::agent
