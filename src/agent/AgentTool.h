#pragma once
// One tool the agent server offers: its texts, the JSON schema of its arguments and the
// body that does the work. Tool tables are built once and shared between threads; several
// calls may run one body at the same time.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kestrova {
class Reporter;
}

namespace kestrova::agent {

class Args;
struct AgentResult;

struct AgentTool {
    std::string name;
    std::string title;
    std::string description;
    nlohmann::json properties = nlohmann::json::object();
    std::vector<std::string> required;
    bool readOnly = false;
    // Throws KestrovaError (shown to the agent as an error result) or Cancelled.
    std::function<AgentResult(const Args&, Reporter&)> run;

    // The tool object of the "tools/list" answer, built anew on each call.
    nlohmann::json definition() const;
};

} // namespace kestrova::agent
