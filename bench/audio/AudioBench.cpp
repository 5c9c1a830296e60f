// Runs one audio-engine operation on a file and prints the seconds it took.
//   kestrova_audio_bench m4a|mp3|flac|loudnorm|loudness <input.wav> <output folder>

#include "media/AudioReader.h"
#include "media/audio/AudioEngine.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>

using namespace kestrova;

// Times one operation, chosen by the first argument, and prints only the seconds to standard
// output. Messages and the measured loudness go to standard error, so a script can read the number
// alone. The three formats and loudnorm go through AudioEngine::process, while loudness reads and
// meters the file in a loop here and writes no file. Wrong arguments return 2 and an exception
// returns 1, both without printing a time.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s m4a|mp3|flac|loudnorm|loudness input.wav folder\n",
                     argv[0]);
        return 2;
    }
    const std::string op = argv[1];
    const std::filesystem::path input = argv[2];
    RunContext context;
    context.folderOverride = std::filesystem::path(argv[3]);
    auto reporter = Reporter::make([](auto, auto) {}, context);
    const auto started = std::chrono::steady_clock::now();
    try {
        if (op == "m4a" || op == "mp3" || op == "flac") {
            // Only the three names tested above get here, so the optional is dereferenced without
            // a check.
            const auto format = *AudioFormats::fromRawValue(op);
            AudioEngine::process(input, format, op == "flac" ? 0 : 192000, {}, op, *reporter);
        } else if (op == "loudnorm") {
            AudioEdit edit;
            edit.loudness = -16;
            AudioEngine::process(input, AudioFormat::wav, 0, edit, op, *reporter);
        } else if (op == "loudness") {
            // The converter's measuring pass: decode at the source's layout, meter each buffer.
            media::AudioReader reader(input, {});
            DSP::LoudnessMeter meter(reader.sampleRate(), reader.channels());
            Channels planar;
            // One pointer per channel, set again after each read because refilling planar may move
            // its samples. The loop ends when a read gives 0 frames.
            std::vector<const float*> pointers(static_cast<std::size_t>(reader.channels()));
            while (const std::size_t n = reader.read(planar, 16384)) {
                for (std::size_t c = 0; c < planar.size(); ++c) {
                    pointers[c] = planar[c].data();
                }
                meter.feed(pointers.data(), reader.channels(), n);
            }
            // Prints -999 if the meter has no integrated value to give.
            std::fprintf(stderr, "integrated %.2f LUFS\n", meter.integrated().value_or(-999));
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", took.count());
    return 0;
}
