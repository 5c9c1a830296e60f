// Translates every line of a text file from English into Spanish through the broker's offline
// path and writes the lines to standard output.
//   kestrova_translation_bench <lines.txt>

#include "core/KestrovaError.h"
#include "language/TranslationBroker.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace kestrova;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s lines.txt\n", argv[0]);
        return 2;
    }
    std::vector<std::string> lines;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    try {
        for (const std::string& line : TranslationBroker::translate(lines, "en", "es")) {
            std::printf("%s\n", line.c_str());
        }
    } catch (const KestrovaError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
