#pragma once
// The agent's tool table, in listing order, and the instructions sent at initialize.

#include "AgentTool.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::agent::AgentTools {

// Every tool's record in listing order, the AI video included whatever the build's switch.
const std::vector<const ToolRecord*>& records();
// Every listed tool, in the table's order; built once, thread-safely.
const std::vector<AgentTool>& all();
// The table as it is built with the AI-video switch at `aiVideo` (all() uses the build's
// switch; tests build it the other way too).
std::vector<AgentTool> build(bool aiVideo);
// The tool named `name`, or null.
const AgentTool* byName(std::string_view name);
// The "instructions" text of the initialize reply.
const std::string& instructions();

} // namespace kestrova::agent::AgentTools
