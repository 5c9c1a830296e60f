// The `kestrova` command: a small launcher. With --mcp it is the agent server's quick front
// (answers from the catalog written at build time, then hands over to the full program on
// the first tool call), so an agent's start does not wait for the engine libraries; anything
// else runs the full program (the window, --selftest, --install-update) with the same
// arguments.
#include "agent/QuickFront.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kestrova::agent {
extern const std::string_view kToolCatalog;
}

namespace {

// The full program beside this one.
std::filesystem::path fullProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "kestrova-full";
}

} // namespace

int main(int argc, char** argv) {
    const auto full = fullProgram();
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--mcp") {
            // A stop before any call ends the front as the full server would end: status 0.
            for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(stop, [](int) { ::_exit(0); });
            }
            kestrova::agent::runQuickFront(argc, argv, full, kestrova::agent::kToolCatalog,
                                           KESTROVA_VERSION);
        }
    }
    std::vector<char*> args(argv, argv + argc);
    args[0] = const_cast<char*>(full.c_str());
    args.push_back(nullptr);
    ::execv(full.c_str(), args.data());
    std::fprintf(stderr, "Kestrova couldn't start because %s is missing. Reinstall Kestrova.\n",
                 full.c_str());
    return 127;
}
