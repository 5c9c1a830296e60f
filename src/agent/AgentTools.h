#pragma once
// The agent's tool table, in listing order, and the instructions sent at initialize.

#include "AgentTool.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::agent::AgentTools {

// Every listed tool, in the table's order; built once, thread-safely.
const std::vector<AgentTool>& all();
// The tool named `name`, or null.
const AgentTool* byName(std::string_view name);
// The "instructions" text of the initialize reply.
const std::string& instructions();

} // namespace kestrova::agent::AgentTools
