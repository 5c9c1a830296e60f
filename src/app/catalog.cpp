// Build step: writes the agent tool catalog (every listed tool's texts and schema, and their
// routing lines in the instructions) as a C++ source for the quick front, so that
// `kestrova --mcp` can list the tools without loading them. Argument: the file to write.
#include "agent/AgentTools.h"
#include "agent/QuickFront.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrova_tool_catalog <output.cpp>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string catalog = kestrova::agent::catalogJson(kestrova::agent::AgentTools::all());
    const std::string delimiter = ")kestrova\"";
    if (catalog.find(delimiter) != std::string::npos) {
        std::fprintf(stderr, "the catalog holds the raw string's delimiter\n");
        return 1;
    }
    const std::string target = argv[1];
    const std::string partial = target + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << "// Written by kestrova_tool_catalog at build time.\n#include <string_view>\n"
               "namespace kestrova::agent {\nextern const std::string_view kToolCatalog;\n"
               "const std::string_view kToolCatalog = R\"kestrova("
            << catalog << delimiter << ";\n}\n";
        if (!out.flush()) {
            std::fprintf(stderr, "could not write %s\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "could not write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
