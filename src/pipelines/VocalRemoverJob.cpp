#include "VocalRemoverJob.h"

#include "Stems.h"
#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"

namespace fs = std::filesystem;

namespace kestrova {

namespace {
constexpr int kStemBitRate = 256'000;
constexpr float kVocalStrength = 1.6f;
} // namespace

void AIPipelines::checkStereo(const Channels& channels) {
    if (channels.size() != 2) {
        throw KestrovaError("This needs stereo audio.");
    }
    const auto ratio = DSP::sideRatio(channels[0], channels[1]);
    if (ratio && *ratio < 0.01f) {
        throw KestrovaError("This audio is mono (left and right are identical), so voice and "
                            "music can't be told apart. Try a stereo version.");
    }
}

std::vector<fs::path> ToolJobs::removeVocals(const VocalRemoverRequest& request,
                                             Reporter& reporter) {
    reporter.status("Reading audio…");
    AudioEngine::PCM pcm;
    {
        auto reading = Reporter::slice(reporter, 0, 0.15);
        pcm = AudioEngine::loadPCM(request.file, std::nullopt, 2, *reading);
    }
    AIPipelines::checkStereo(pcm.channels);

    reporter.status("Separating vocals…");
    DSP::Separation parts = DSP::separate(pcm.channels, pcm.rate, kVocalStrength,
                                          AIPipelines::progressWithin(reporter, 0.15, 0.85));
    pcm.channels.clear();
    reporter.checkCancelled();

    std::vector<AIPipelines::Stem> stems;
    if (request.instrumental) {
        stems.push_back({parts.rest, "instrumental"});
    }
    if (request.vocals) {
        DSP::peakNormalize(parts.voice);
        stems.push_back({parts.voice, "vocals"});
    }
    return AIPipelines::writeStems(stems, pcm.rate, request.file, request.format, kStemBitRate,
                                   reporter.context());
}

} // namespace kestrova
