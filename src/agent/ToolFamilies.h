#pragma once
// The tool families of the agent table, each in listing order. Built once by AgentTools.

#include "AgentTool.h"

#include <vector>

namespace kestrova::agent {

std::vector<AgentTool> inspectTools();
std::vector<AgentTool> videoTools();
std::vector<AgentTool> audioTools();
std::vector<AgentTool> photoTools();
std::vector<AgentTool> aiTools();

} // namespace kestrova::agent
