// Entry point. With --mcp anywhere among the arguments the process becomes the agent server
// and no window machinery is made; otherwise the window opens (or, when one is already open,
// this launch hands it its files and ends).
#include "KestrovaApp.h"
#include "agent/AgentServer.h"
#include "core/KestrovaError.h"
#include "core/Output.h"

#include <cstdlib>
#include <string_view>

namespace {

// Qt warns on standard error when the session has no runtime folder, and the agent's client
// logs every line there as an error: give it a private one of ours instead.
void quietRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given != nullptr && *given != 0) {
        return;
    }
    try {
        ::setenv("XDG_RUNTIME_DIR", kestrova::Output::privateFolder("runtime").c_str(), 1);
    } catch (const kestrova::KestrovaError&) {
        // Qt falls back to a folder of its own and says so.
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--mcp") {
            quietRuntimeFolder();
            kestrova::agent::runAgentServer(argc, argv, KESTROVA_VERSION);
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--selftest") {
            quietRuntimeFolder();
        }
    }
    return kestrova::app::runWindow(argc, argv);
}
