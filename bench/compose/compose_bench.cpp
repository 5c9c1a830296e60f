// Times the compositions on one file: "cut VIDEO" keeps three ranges, "mix VIDEO SOUND"
// mixes a second sound under the video's own. Prints the seconds taken and the result.

#include "core/Reporter.h"
#include "media/video/VideoComposer.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kestrova;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4 || (std::strcmp(argv[1], "cut") != 0 && std::strcmp(argv[1], "mix") != 0)) {
        std::fprintf(stderr, "usage: compose_bench cut VIDEO OUTDIR | mix VIDEO SOUND OUTDIR\n");
        return 2;
    }
    const bool cut = std::strcmp(argv[1], "cut") == 0;
    RunContext context;
    context.folderOverride = std::filesystem::path(argv[cut ? 3 : 4]);
    auto reporter = Reporter::make([](auto, auto) {}, context);
    const auto start = std::chrono::steady_clock::now();
    try {
        const std::filesystem::path result =
            cut ? VideoComposer::keepRanges(argv[2], {{5, 15}, {25, 35}, {45, 55}}, "cut",
                                            *reporter)
                : VideoComposer::replaceAudio(argv[2], argv[3], 0.3f, "mixed", *reporter);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f %s\n", took.count(), result.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
