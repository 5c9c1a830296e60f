// The translation benchmark's driver.
//   kestrova_translation_bench <lines.txt>
//     translates every line from English into Spanish through the broker's offline path and
//     writes the lines to standard output;
//   kestrova_translation_bench --subtitles <lines.txt> <folder> <target…>
//     takes every line as one spoken Spanish sentence and writes its translated subtitles,
//     SRT, WebVTT and two-language SRT per target, into <folder> without review.

#include "core/KestrovaError.h"
#include "language/SpeechEngine.h"
#include "language/TranslationBroker.h"
#include "pipelines/TranslateJob.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

// The lines as the cached transcript of `file`: words 0.3 s long, sentences 1.5 s apart.
void speak(const std::vector<std::string>& lines, const std::filesystem::path& file,
           const SpeechLanguage& language) {
    Transcript transcript;
    double at = 0;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        for (std::string word; words >> word; at += 0.3) {
            transcript.words.emplace_back(word, at, at + 0.3);
        }
        at += 1.5;
    }
    transcript.duration = at;
    TranscriptCache::shared().put(*SpeechEngine::cacheKey(file, language), transcript);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool subtitles = argc >= 5 && std::string(argv[1]) == "--subtitles";
    if (argc != 2 && !subtitles) {
        std::fprintf(stderr, "usage: %s lines.txt | --subtitles lines.txt folder target…\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path input = argv[subtitles ? 2 : 1];
    std::vector<std::string> lines;
    std::ifstream in(input);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    try {
        if (subtitles) {
            const SpeechLanguage spanish("es-ES");
            speak(lines, input, spanish);
            const std::vector<std::string> targets(argv + 4, argv + argc);
            const auto reporter =
                Reporter::make([](std::optional<double>, std::optional<std::string>) {},
                               RunContext{}.withFolderOverride(argv[3]));
            pipelines::translate(input, spanish, targets, true, false,
                                 pipelines::TranslateOptions::baseLook(), *reporter);
            return 0;
        }
        for (const std::string& line : TranslationBroker::translate(lines, "en", "es")) {
            std::printf("%s\n", line.c_str());
        }
    } catch (const KestrovaError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
