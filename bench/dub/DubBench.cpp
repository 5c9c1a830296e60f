// The dubbing benchmark's driver.
//   kestrova_dub_bench <video> <output folder> [--steps]
//     dubs the English talk into Spanish (offline translation, the default Spanish voice,
//     music kept) into the folder; with --steps prints the seconds at which each step began.

#include "core/KestrovaError.h"
#include "pipelines/DubJob.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>

using namespace kestrova;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s video folder [--steps]\n", argv[0]);
        return 2;
    }
    const bool steps = argc == 4 && std::string(argv[3]) == "--steps";
    const auto start = std::chrono::steady_clock::now();
    std::string last;
    const auto reporter = Reporter::make(
        [&](std::optional<double>, std::optional<std::string> text) {
            if (steps && text && *text != last) {
                last = *text;
                const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
                std::printf("%6.2f s  %s\n", at.count(), text->c_str());
            }
        },
        RunContext{}.withFolderOverride(argv[2]));
    try {
        pipelines::DubRequest request;
        request.file = argv[1];
        for (const auto& file : pipelines::dubVideo(request, *reporter)) {
            if (steps) {
                const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
                std::printf("%6.2f s  done: %s\n", at.count(), file.filename().c_str());
            }
        }
    } catch (const KestrovaError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
