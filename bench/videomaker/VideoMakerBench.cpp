// Makes one generated video and prints where its time went.
//   kestrova_videomaker_bench script <script.txt> <output folder>
//       a narrated, captioned 9:16 video of the script (default look and theme)
//   kestrova_videomaker_bench audio <recording> <output folder> [<language>]
//       the recording on the bars waveform at 16:9 (1920×1080), with captions in <language>

#include "captions/CaptionFont.h"
#include "core/Reporter.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/TextToVideoJob.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace kestrova;

namespace {

using Clock = std::chrono::steady_clock;

// Prints the time from the start to each status line, so the steps' shares show.
std::shared_ptr<Reporter> timedReporter(const char* folder, Clock::time_point start) {
    return Reporter::make(
        [start](std::optional<double>, std::optional<std::string> text) {
            if (text) {
                const double at = std::chrono::duration<double>(Clock::now() - start).count();
                std::fprintf(stderr, "%6.2f s  %s\n", at, text->c_str());
            }
        },
        RunContext{{}, std::filesystem::path(folder)});
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    captions::registerBundled();
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto start = Clock::now();
    try {
        std::vector<std::filesystem::path> files;
        if (mode == "script" && argc == 4) {
            std::ifstream in(argv[2]);
            std::stringstream text;
            text << in.rdbuf();
            pipelines::TextToVideoRequest request;
            request.script = text.str();
            files = pipelines::textToVideo(request, *timedReporter(argv[3], start));
        } else if (mode == "audio" && (argc == 4 || argc == 5)) {
            pipelines::AudioToVideoRequest request;
            request.file = argv[2];
            request.aspect = captions::VideoAspect::Wide;
            request.title = "Episode 12: Making things";
            if (argc == 5) {
                request.captionLanguage = SpeechLanguage(argv[4]);
            }
            files = pipelines::audioToVideo(request, *timedReporter(argv[3], start));
        } else {
            std::fprintf(stderr,
                         "usage: %s script <script.txt> <folder> | audio <recording> "
                         "<folder> [<language>]\n",
                         argv[0]);
            return 2;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "%6.2f s  done: %s\n", seconds, files.front().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
