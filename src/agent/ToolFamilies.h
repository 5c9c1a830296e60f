#pragma once
// The tool families of the agent table. AgentTools lists the families in this order (that of
// ToolFamily, the records' field), each family's tools in the order it returns them.

#include "AgentTool.h"

#include <vector>

namespace kestrova::agent {

std::vector<AgentTool> inspectTools();
std::vector<AgentTool> videoTools();
std::vector<AgentTool> audioTools();
std::vector<AgentTool> photoTools();
// Transcripts, subtitles and translation.
std::vector<AgentTool> aiTools();
std::vector<AgentTool> dubTools();
// Noise, music and vocals.
std::vector<AgentTool> cleanupTools();
std::vector<AgentTool> editTools();
std::vector<AgentTool> shortsTools();
// Lecture notes, titles and chapters.
std::vector<AgentTool> writingTools();
// Text to speech.
std::vector<AgentTool> speechTools();
// A video from a script.
std::vector<AgentTool> videoMakerTools();
std::vector<AgentTool> reelTools();
std::vector<AgentTool> aiVideoTools();
// A video from a recording.
std::vector<AgentTool> audioVideoTools();

} // namespace kestrova::agent
