#include "NoiseJob.h"

#include "Deliver.h"
#include "Stems.h"
#include "media/audio/AudioEngine.h"

#include <cmath>

namespace fs = std::filesystem;

namespace kestrova {

namespace {

constexpr double kPodcastLUFS = -16;

// A single channel is measured as two identical ones, as a player would play it.
std::optional<double> loudness(const Channels& channels, double rate) {
    if (channels.size() == 1) {
        return DSP::integratedLoudness({channels[0], channels[0]}, rate);
    }
    return DSP::integratedLoudness(channels, rate);
}

// Podcast platforms ask for true peaks under −1 dBTP, which the soft limiter alone lets
// through (its ceiling is full scale); a little under it leaves room for a lossy encode.
constexpr double kTruePeakCeilingDB = -1.3;

Channels limited(const Channels& channels, double rate, double gain) {
    Channels out = channels;
    for (std::vector<float>& channel : out) {
        for (float& x : channel) {
            x = DSP::softClip(static_cast<float>(x * gain));
        }
    }
    DSP::limitTruePeak(out, rate, kTruePeakCeilingDB);
    return out;
}

} // namespace

Channels TavroPipelines::studioVoice(const Channels& channels, double rate) {
    Channels shaped = channels;
    for (std::vector<float>& channel : shaped) {
        DSP::highPass(channel, rate, 80);
        std::vector<float> presence = channel;
        DSP::highPass(presence, rate, 2000);
        for (std::size_t i = 0; i < channel.size(); ++i) {
            channel[i] += 0.25f * presence[i];
        }
    }
    DSP::compress(shaped, rate, -26, 3);

    const auto measured = loudness(shaped, rate);
    if (!measured) {
        return shaped;
    }
    double gain = std::min(16.0, std::pow(10.0, (kPodcastLUFS - *measured) / 20));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Channels candidate = limited(shaped, rate, gain);
        const auto reached = loudness(candidate, rate);
        if (!reached || std::abs(*reached - kPodcastLUFS) <= 0.3) {
            return candidate;
        }
        // The limiter took some loudness away; the correction is not capped.
        gain *= std::pow(10.0, (kPodcastLUFS - *reached) / 20);
    }
    return limited(shaped, rate, gain);
}

std::string ToolJobs::NoiseRequest::suffix() const {
    return strength == DSP::Strength::studio ? "studio voice" : "clean";
}

fs::path ToolJobs::removeNoise(const NoiseRequest& request, Reporter& reporter) {
    reporter.status("Reading audio…");
    AudioEngine::PCM pcm;
    {
        auto reading = Reporter::slice(reporter, 0, 0.15);
        pcm = AudioEngine::loadPCM(request.file, std::nullopt, std::nullopt, *reading);
    }

    reporter.status("Checking for electrical hum…");
    const std::optional<double> hum = DSP::removeHum(pcm.channels, pcm.rate);
    if (hum) {
        reporter.status("Removed " + std::to_string(std::lround(*hum)) +
                        " Hz hum. Removing noise…");
    } else {
        reporter.status(request.strength == DSP::Strength::studio ? "Cleaning the voice…"
                                                                  : "Removing noise…");
    }
    Channels cleaned = DSP::denoise(pcm.channels, pcm.rate, request.strength,
                                    AIPipelines::progressWithin(reporter, 0.15, 0.75));
    pcm.channels.clear();
    if (request.strength == DSP::Strength::studio) {
        reporter.status("Studio voice: evening out and setting podcast loudness…");
        cleaned = TavroPipelines::studioVoice(cleaned, pcm.rate);
    }
    reporter.checkCancelled();

    reporter.status("Saving…");
    auto saving = Reporter::slice(reporter, 0.85, 1);
    return AIPipelines::deliver(cleaned, pcm.rate, request.file, request.suffix(), 0, std::nullopt,
                                *saving);
}

} // namespace kestrova
