// Entry point. With --mcp anywhere among the arguments the process becomes the agent server;
// the window comes in later, so otherwise the program only reports what it is.
#include "agent/AgentServer.h"
#include "core/Catalog.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--mcp") {
            kestrova::agent::runAgentServer(argc, argv, KESTROVA_VERSION);
        }
    }
    std::printf("Kestrova %s: %zu tools in the catalog. The window is not built yet; "
                "start the agent server with --mcp.\n",
                KESTROVA_VERSION, kestrova::Catalog::all().size());
    return 0;
}
