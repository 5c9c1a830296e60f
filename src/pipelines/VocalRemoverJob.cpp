/*
 * Splits stereo sound into voice and the rest, in blocks. The pass that measures how much the
 * channels differ also fills the spool the separation reads from. The rest goes straight to its
 * stem file, while the voice waits in a second spool, because its gain depends on the peak of the
 * whole recording. The stem files are committed only after that spool has been replayed.
 */
#include "VocalRemoverJob.h"

#include "Stems.h"
#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fs = std::filesystem;

namespace kestrova {

namespace {
constexpr int kVocalStemBitRate = 256'000;
constexpr float kVocalStrength = 1.6f;
} // namespace

namespace {
constexpr const char* kMonoSentence =
    "This audio is mono (left and right are identical), so voice and music can't be told "
    "apart. Try a stereo version.";
} // namespace

void pipelines::checkStereo(const Channels& channels) {
    if (channels.size() != 2) {
        throw KestrovaError("This needs stereo audio.");
    }
    const auto ratio = DSP::sideRatio(channels[0], channels[1]);
    // No ratio at all passes; 0.005 is refused as mono, while 0.01 itself passes.
    if (ratio && *ratio < 0.01f) {
        throw KestrovaError(kMonoSentence);
    }
}

void pipelines::checkStereo(AudioEngine::BlockReader& sound, Spool& spool,
                            const ProgressFunction& progress) {
    if (sound.channels() != 2) {
        throw KestrovaError("This needs stereo audio.");
    }
    // The step must be set before the first block arrives, so it rests on the expected frame
    // count, not a counted one.
    DSP::SideRatio side(DSP::SideRatio::stepFor(sound.expectedFrames()));
    sound.pass(
        [&](Channels& planar, std::size_t n) {
            // Measuring and spooling share each block, so the sound is not read twice; mono is
            // refused only once the pass has ended.
            side.add(planar[0], planar[1], n);
            spool.write(planar, n);
        },
        progress);
    const auto ratio = side.ratio();
    if (ratio && *ratio < 0.01f) {
        throw KestrovaError(kMonoSentence);
    }
}

std::vector<fs::path> pipelines::removeVocals(const VocalRemoverRequest& request,
                                              Reporter& reporter) {
    // Decoded once into a spool on disk, worked in blocks and written as it comes (the vocals
    // by way of a spool too, for their peak): memory stays the same whatever the length.
    reporter.status("Reading audio…");
    AudioEngine::BlockReader sound(request.file, std::nullopt, 2, reporter);
    std::optional<pipelines::Spool> input;
    input.emplace(2);
    pipelines::checkStereo(sound, *input, pipelines::progressWithin(reporter, 0, 0.15));
    // Comes after the stereo check, so mono sound throws even when no stem is chosen.
    if (!request.instrumental && !request.vocals) {
        return {};
    }
    const double rate = sound.rate();
    // The order here fixes the index each stem is written under and puts the instrumental first.
    std::vector<std::pair<std::string, int>> stems;
    if (request.instrumental) {
        stems.emplace_back("instrumental", 2);
    }
    if (request.vocals) {
        stems.emplace_back("vocals", 2);
    }
    pipelines::StemFiles files(stems, rate, request.file, request.format, kVocalStemBitRate,
                               reporter.context());
    std::optional<pipelines::Spool> vocals;
    if (request.vocals) {
        vocals.emplace(2);
    }
    // One peak for both channels, so they get the same gain and the stereo balance of the voice is
    // kept.
    float peak = 0;
    const auto take = [&](DSP::Separation& parts) {
        const std::size_t n = parts.voice[0].size();
        if (request.instrumental) {
            files.write(0, parts.rest, n);
        }
        if (vocals) {
            for (const std::vector<float>& channel : parts.voice) {
                for (const float x : channel) {
                    peak = std::max(peak, std::abs(x));
                }
            }
            vocals->write(parts.voice, n);
        }
    };

    reporter.status("Separating vocals…");
    pipelines::separateSpooled(input, rate, kVocalStrength, take, reporter,
                               pipelines::progressWithin(reporter, 0.15, 0.85));
    reporter.checkCancelled();

    // A peak of 0.5 gives a gain of 1.9; a peak of 0.05 would need 19, is held to 8 and ends at
    // 0.4.
    if (vocals) {
        // As peakNormalize scales: to a 0.95 peak, by at most ×8; near silence is left alone.
        const float gain = peak > 1e-6f ? std::min(8.0f, 0.95f / peak) : 1.0f;
        Channels scaled(2);
        vocals->replay(
            [&](Channels& planar, std::size_t n) {
                for (std::size_t c = 0; c < 2; ++c) {
                    scaled[c].resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        scaled[c][i] = planar[c][i] * gain;
                    }
                }
                // Vocals are added last, so this index is 1 beside an instrumental and 0 alone.
                files.write(stems.size() - 1, scaled, n);
            },
            reporter);
    }
    // An error or a cancellation thrown by an earlier step leaves before this commit.
    return files.commit();
}

} // namespace kestrova
