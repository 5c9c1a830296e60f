// Speaks a minute of speech with one voice and prints how long that took.
//   kestrova_language_bench voices <language code>

#include "core/Reporter.h"
#include "language/TTSEngine.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>

using namespace kestrova;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || std::string(argv[1]) != "voices") {
        std::fprintf(stderr, "usage: %s voices <language code>\n", argv[0]);
        return 2;
    }
    const auto voice = TTSEngine::defaultVoice(argv[2]);
    if (!voice) {
        std::fprintf(stderr, "no voice for %s\n", argv[2]);
        return 1;
    }
    // Everyday sentences; the same few for every language keep the work comparable.
    const std::vector<std::string> sentences = {
        "Good morning, and welcome to the weekly meeting of the garden club.",
        "Today we will talk about planting tomatoes, watering in hot weather and keeping snails "
        "away from the lettuce.",
        "Please remember that the next market is on Saturday, from nine in the morning until "
        "one in the afternoon.",
        "Thank you all for coming, and see you next week."};
    auto reporter = Reporter::silent();
    const auto started = std::chrono::steady_clock::now();
    double spoken = 0;
    while (spoken < 60) {
        const SpokenTrack track =
            TTSEngine::synthesize(sentences, voice, 1, 1, 0.35, reporter.get());
        spoken += static_cast<double>(track.samples.size()) / track.rate;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "%s: %.1f s of speech in %.2f s (%.0f× real time)\n",
                 voice->identifier.c_str(), spoken, took.count(), spoken / took.count());
    return 0;
}
