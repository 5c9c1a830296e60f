// Makes shorts of a talk: "kestrova_shorts_bench VIDEO OUTDIR COUNT LENGTH" transcribes the
// video first (the job then takes the transcript from the memo, as a second run on the same
// file does), then times the shorts job alone. Prints "<transcription s> <shorts s>" and the
// results.

#include "core/Reporter.h"
#include "language/SpeechEngine.h"
#include "pipelines/ShortsJob.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <string>

using namespace kestrova;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s VIDEO OUTDIR COUNT LENGTH\n", argv[0]);
        return 2;
    }
    RunContext context;
    context.folderOverride = std::filesystem::path(argv[2]);
    auto reporter = Reporter::make([](auto, auto) {}, context);
    pipelines::ShortsRequest request;
    request.file = argv[1];
    request.count = std::stoi(argv[3]);
    request.length = std::stod(argv[4]);
    try {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        SpeechEngine::transcribe(request.file, request.language, *reporter);
        const auto transcribed = Clock::now();
        const auto files = pipelines::makeShorts(request, *reporter);
        const std::chrono::duration<double> listening = transcribed - start;
        const std::chrono::duration<double> making = Clock::now() - transcribed;
        std::printf("%.3f %.3f\n", listening.count(), making.count());
        for (const auto& file : files) {
            std::printf("%s\n", file.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
