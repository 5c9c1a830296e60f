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
// The AI family's dubbing tool, listed after translate_subtitles.
std::vector<AgentTool> dubTools();
// The AI family's sound clean-up tools (noise, music, vocals), in aiTools' table order.
std::vector<AgentTool> cleanupTools();
// The AI family's editing tool (ai_edit_video), in aiTools' table order.
std::vector<AgentTool> editTools();
// The AI family's shorts maker.
std::vector<AgentTool> shortsTools();
// The AI family's writing tools (lecture notes, titles and chapters), in aiTools' table order.
std::vector<AgentTool> writingTools();
// The AI family's generated videos (from a script, from a recording), in aiTools' table order.
std::vector<AgentTool> videoMakerTools();
// The AI family's Reel from a topic, in aiTools' table order.
std::vector<AgentTool> reelTools();
// The AI family's AI video (make_ai_video), after make_reel.
std::vector<AgentTool> aiVideoTools();

} // namespace kestrova::agent
