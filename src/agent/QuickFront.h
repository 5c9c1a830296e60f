#pragma once
// The quick front of `kestrova --mcp`: a small process that answers the protocol from the
// tool catalog written at build time, so an agent's "initialize" and "tools/list" are
// answered before any engine library is loaded. The first message it cannot answer itself
// (a "tools/call" or a batch) makes it replace itself with the full server, handing over the
// input it has not answered.

#include "AgentTool.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::agent {

// The tools of a catalog (a JSON array of each tool's fields, as catalogJson writes it).
// Their bodies are never run. Throws nlohmann::json::exception on a malformed catalog.
std::vector<AgentTool> catalogTools(std::string_view catalog);
// The catalog of `tools`.
std::string catalogJson(const std::vector<AgentTool>& tools);

// True when the full server must answer this line.
bool needsFullServer(std::string_view line);

// Serves standard input and output until end of input, or until a line needs the full
// server `full`, which is then executed with "--mcp --mcp-input <fd>" and the other
// arguments. Never returns.
[[noreturn]] void runQuickFront(int argc, char** argv, const std::filesystem::path& full,
                                std::string_view catalog, std::string version);

} // namespace kestrova::agent
