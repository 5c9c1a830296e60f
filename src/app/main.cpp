// Entry point. The window and the agent server come in later; today the program only
// reports what it is.
#include "core/Catalog.h"

#include <cstdio>

int main() {
    std::printf("Kestrova %s: %zu tools in the catalog. The window and the --mcp agent server "
                "are not built yet.\n",
                KESTROVA_VERSION, kestrova::Catalog::all().size());
    return 0;
}
