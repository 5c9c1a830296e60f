// Runs one sound clean-up job on a file, or scores a result against the known clean sound.
//   kestrova_cleanup_bench noise|studio <input> <output folder>
//   kestrova_cleanup_bench vocals|music <input> <output folder>     music: remove the music
//   kestrova_cleanup_bench whole-noise|whole-vocals|whole-music <input> <output folder>
//       the same work on the whole recording held in memory (read, process, write), as the
//       jobs did before they worked in blocks: the reference for time and memory
//   kestrova_cleanup_bench score <reference.wav> <estimate>    prints "SDR SI-SDR" in dB

#include "media/AudioReader.h"
#include "media/audio/AudioEngine.h"
#include "pipelines/Deliver.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/Stems.h"
#include "pipelines/VocalRemoverJob.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <string>

using namespace kestrova;

namespace {

// Plain and scale-invariant signal-to-distortion ratios over all channels, on the common
// length; the estimate is first lined up with the reference within ±1024 samples.
std::pair<double, double> score(const Channels& reference, const Channels& estimate) {
    const std::size_t channels = std::min(reference.size(), estimate.size());
    std::size_t frames = SIZE_MAX;
    for (std::size_t c = 0; c < channels; ++c) {
        frames = std::min({frames, reference[c].size(), estimate[c].size()});
    }
    // The shift is found on the first 3 s only.
    const auto dot = [&](const Channels& a, const Channels& b, long shift) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t i = 2400; i + 2400 < std::min<std::size_t>(frames, 144000); ++i) {
                sum += double(a[c][i]) * b[c][std::size_t(long(i) + shift)];
            }
        }
        return sum;
    };
    long best = 0;
    double bestDot = -INFINITY;
    for (long shift = -1024; shift <= 1024; ++shift) {
        const double d = dot(reference, estimate, shift);
        if (d > bestDot) {
            bestDot = d;
            best = shift;
        }
    }
    double ss = 0, ee = 0, se = 0, plainError = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 2400; i + 2400 < frames; ++i) {
            const double s = reference[c][i];
            const double e = estimate[c][std::size_t(long(i) + best)];
            ss += s * s;
            ee += e * e;
            se += s * e;
            plainError += (s - e) * (s - e);
        }
    }
    const double alpha = se / ss;
    const double target = alpha * alpha * ss;
    const double residual = ee - 2 * alpha * se + target;
    return {10 * std::log10(ss / plainError), 10 * std::log10(target / residual)};
}

// The jobs' work with the whole recording in memory.
void whole(const std::string& op, const std::filesystem::path& file, Reporter& reporter) {
    const bool stereo = op != "whole-noise";
    AudioEngine::PCM pcm = AudioEngine::loadPCM(
        file, std::nullopt, stereo ? std::optional<int>(2) : std::nullopt, reporter);
    if (op == "whole-noise") {
        DSP::removeHum(pcm.channels, pcm.rate);
        const Channels cleaned = DSP::denoise(pcm.channels, pcm.rate, DSP::Strength::medium);
        pcm.channels.clear();
        pipelines::deliver(cleaned, pcm.rate, file, "clean", 0, std::nullopt, reporter);
        return;
    }
    pipelines::checkStereo(pcm.channels);
    DSP::Separation parts =
        DSP::separate(pcm.channels, pcm.rate, op == "whole-vocals" ? 1.6f : 2.0f);
    pcm.channels.clear();
    DSP::peakNormalize(parts.voice);
    if (op == "whole-vocals") {
        pipelines::writeStems({{parts.rest, "instrumental"}, {parts.voice, "vocals"}}, pcm.rate,
                              file, AudioFormat::wav, 256'000, reporter.context());
    } else {
        pipelines::deliver(parts.voice, pcm.rate, file, "voice only", 0, std::nullopt, reporter);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s noise|studio|vocals|music|whole-…|score input folder|estimate\n",
                     argv[0]);
        return 2;
    }
    const std::string op = argv[1];
    try {
        if (op == "score") {
            const Channels reference = media::AudioReader(argv[2], {}).readAll();
            const Channels estimate = media::AudioReader(argv[3], {}).readAll();
            const auto [sdr, siSdr] = score(reference, estimate);
            std::printf("%.2f %.2f\n", sdr, siSdr);
            return 0;
        }
        RunContext context;
        context.folderOverride = std::filesystem::path(argv[3]);
        auto reporter = Reporter::make([](auto, auto) {}, context);
        if (op == "noise" || op == "studio") {
            pipelines::removeNoise(
                {.file = argv[2],
                 .strength = op == "studio" ? DSP::Strength::studio : DSP::Strength::medium},
                *reporter);
        } else if (op.starts_with("whole-")) {
            whole(op, argv[2], *reporter);
        } else if (op == "music") {
            pipelines::mixMusic(
                {.file = argv[2], .mode = pipelines::MusicMode::voiceOnly, .saveStems = false},
                *reporter);
        } else if (op == "vocals") {
            pipelines::removeVocals(
                {.file = argv[2], .instrumental = true, .vocals = true, .format = AudioFormat::wav},
                *reporter);
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
