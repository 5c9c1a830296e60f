// Entry point. With --mcp anywhere among the arguments the process becomes the agent server
// and no window machinery is made; otherwise the window opens (or, when one is already open,
// this launch hands it its files and ends).
#include "KestrovaApp.h"
#include "agent/AgentServer.h"

#include <string_view>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--mcp") {
            kestrova::agent::runAgentServer(argc, argv, KESTROVA_VERSION);
        }
    }
    return kestrova::app::runWindow(argc, argv);
}
