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

// What the quick front knows of the tool table: each tool's fields, and the instructions'
// routing lines of the tools.
struct ToolCatalog {
    std::vector<AgentTool> tools; // their bodies are never run
    std::string routes;
};
// The catalog as catalogJson writes it. Throws nlohmann::json::exception on a malformed one.
ToolCatalog readCatalog(std::string_view catalog);
// The catalog of `tools`, as JSON.
std::string catalogJson(const std::vector<AgentTool>& tools);

// True when the full server must answer this line.
bool needsFullServer(std::string_view line);

// Serves standard input and output until end of input, or until a line needs the full
// server `full`, which is then executed with "--mcp --mcp-input <fd>" and the other
// arguments. Never returns.
[[noreturn]] void runQuickFront(int argc, char** argv, const std::filesystem::path& full,
                                std::string_view catalog, std::string version);

} // namespace kestrova::agent
