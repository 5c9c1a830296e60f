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
// The AI family's sound clean-up tools (noise, music, vocals), in aiTools' table order.
std::vector<AgentTool> cleanupTools();
// The AI family's generated videos (from a script, from a recording), in aiTools' table order.
std::vector<AgentTool> videoMakerTools();
// The AI family's Reel from a topic, in aiTools' table order.
std::vector<AgentTool> reelTools();

} // namespace kestrova::agent
