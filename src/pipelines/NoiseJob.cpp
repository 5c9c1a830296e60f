#include "NoiseJob.h"

#include "Deliver.h"
#include "Stems.h"
#include "media/audio/AudioEngine.h"

#include <functional>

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

Channels pipelines::studioVoice(const Channels& channels, double rate) {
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

std::string pipelines::NoiseRequest::suffix() const {
    return strength == DSP::Strength::studio ? "studio voice" : "clean";
}

namespace {

// The mono mix over [from, to) of the whole, gathered from blocks that start at `at`.
void gather(const Channels& planar, std::size_t count, std::size_t at, std::size_t from,
            std::size_t to, std::vector<float>& into) {
    const std::size_t first = std::max(at, from);
    const std::size_t last = std::min(at + count, to);
    if (first >= last) {
        return;
    }
    const float scale = 1.0f / static_cast<float>(planar.size());
    for (std::size_t i = first - at; i < last - at; ++i) {
        // As mixDown makes it.
        float x = planar[0][i];
        if (planar.size() > 1) {
            for (std::size_t c = 1; c < planar.size(); ++c) {
                x += planar[c][i];
            }
            x *= scale;
        }
        into.push_back(x);
    }
}

// The first pass over the recording: spools it, measures its frames and gathers the middle,
// where hum is looked for, with a margin, as the true length is known only at the end.
struct FirstPass {
    std::size_t count = 0; // frames read
    std::size_t from = 0;  // where `middle` starts
    std::vector<float> middle;
};

FirstPass firstPass(AudioEngine::BlockReader& sound, pipelines::Spool& input,
                    DSP::Denoiser& denoiser, Reporter& reporter) {
    const double rate = sound.rate();
    const auto [guessStart, guessLength] = DSP::humWindow(sound.expectedFrames(), rate);
    const auto margin = static_cast<std::size_t>(10 * rate);
    FirstPass out;
    out.from = guessStart > margin ? guessStart - margin : 0;
    const std::size_t to = guessStart + guessLength + margin;
    std::size_t at = 0;
    out.count = sound.pass(
        [&](Channels& planar, std::size_t n) {
            input.write(planar, n);
            denoiser.measure(planar, n);
            gather(planar, n, at, out.from, to, out.middle);
            at += n;
        },
        pipelines::progressWithin(reporter, 0, 0.15));
    return out;
}

// The hum in the middle of the recording: from what the first pass gathered when it covers
// the window, else read again from the spool.
std::optional<DSP::Hum> humIn(FirstPass& first, pipelines::Spool& input, double rate,
                              Reporter& reporter) {
    const auto [start, length] = DSP::humWindow(first.count, rate);
    std::vector<float> window;
    if (length > 0 && start >= first.from && start + length <= first.from + first.middle.size()) {
        window.assign(first.middle.begin() + static_cast<std::ptrdiff_t>(start - first.from),
                      first.middle.begin() +
                          static_cast<std::ptrdiff_t>(start + length - first.from));
    } else if (length > 0) {
        std::size_t at = 0;
        input.replay(
            [&](Channels& planar, std::size_t n) {
                gather(planar, n, at, start, start + length, window);
                at += n;
            },
            reporter);
    }
    first.middle = {};
    return length > 0 ? DSP::findHum(window, rate) : std::optional<DSP::Hum>();
}

// Denoises `source` (profiled already) in blocks, handing each cleaned block to `take`.
void clean(pipelines::Spool& source, DSP::Denoiser& denoiser, std::size_t channels,
           const std::function<void(Channels&)>& take, Reporter& reporter) {
    Channels out(channels);
    source.replay(
        [&](Channels& planar, std::size_t n) {
            denoiser.process(planar, n, out);
            take(out);
        },
        reporter, pipelines::progressWithin(reporter, 0.35, 0.85));
    denoiser.finish(out);
    take(out);
}

// The studio strength: the cleaned whole, evened out and set to podcast loudness.
fs::path deliverStudio(const pipelines::NoiseRequest& request, pipelines::Spool& source,
                       DSP::Denoiser& denoiser, std::size_t channels, double rate,
                       Reporter& reporter) {
    // The loudness of the whole sets the gain: this strength keeps the cleaned sound.
    Channels whole(channels);
    clean(
        source, denoiser, channels,
        [&whole](Channels& out) {
            for (std::size_t c = 0; c < out.size(); ++c) {
                whole[c].insert(whole[c].end(), out[c].begin(), out[c].end());
                out[c].clear();
            }
        },
        reporter);
    reporter.status("Studio voice: evening out and setting podcast loudness…");
    whole = pipelines::studioVoice(whole, rate);
    reporter.checkCancelled();
    reporter.status("Saving…");
    auto saving = Reporter::slice(reporter, 0.85, 1);
    return pipelines::deliver(whole, rate, request.file, request.suffix(), 0, std::nullopt,
                              *saving);
}

} // namespace

fs::path pipelines::removeNoise(const NoiseRequest& request, Reporter& reporter) {
    // The recording is decoded once into a spool on disk, worked through in blocks several
    // times over, and the result written as it comes: memory stays the same whatever the
    // length.
    reporter.status("Reading audio…");
    AudioEngine::BlockReader sound(request.file, std::nullopt, std::nullopt, reporter);
    const double rate = sound.rate();
    const auto channels = static_cast<std::size_t>(sound.channels());
    std::optional<DSP::Denoiser> denoiser;
    denoiser.emplace(rate, channels, request.strength);
    std::optional<pipelines::Spool> input;
    input.emplace(channels);
    FirstPass first = firstPass(sound, *input, *denoiser, reporter);

    reporter.status("Checking for electrical hum…");
    const std::optional<DSP::Hum> hum = humIn(first, *input, rate, reporter);
    // What the later passes read: the recording, or once filtered, the recording without hum.
    std::optional<pipelines::Spool> filtered;
    if (hum) {
        reporter.status("Removed " + std::to_string(std::lround(hum->fundamental)) +
                        " Hz hum. Removing noise…");
        // The frames are measured again, without the hum.
        denoiser.emplace(rate, channels, request.strength);
        DSP::HumFilter filter(*hum, rate, channels);
        filtered.emplace(channels);
        input->replay(
            [&](Channels& planar, std::size_t n) {
                filter.apply(planar, n);
                filtered->write(planar, n);
                denoiser->measure(planar, n);
            },
            reporter, pipelines::progressWithin(reporter, 0.15, 0.25));
        input.reset();
    } else {
        reporter.status(request.strength == DSP::Strength::studio ? "Cleaning the voice…"
                                                                  : "Removing noise…");
    }
    pipelines::Spool& source = filtered ? *filtered : *input;
    denoiser->endMeasure();
    source.replay([&](Channels& planar, std::size_t n) { denoiser->profile(planar, n); }, reporter,
                  pipelines::progressWithin(reporter, 0.25, 0.35));
    denoiser->endProfile();

    if (request.strength == DSP::Strength::studio) {
        return deliverStudio(request, source, *denoiser, channels, rate, reporter);
    }
    pipelines::Delivery delivery(request.file, request.suffix(), 0, std::nullopt, rate,
                                 static_cast<int>(channels), reporter);
    clean(
        source, *denoiser, channels,
        [&delivery](Channels& out) {
            delivery.write(out, out.empty() ? 0 : out[0].size());
            for (std::vector<float>& channel : out) {
                channel.clear();
            }
        },
        reporter);
    reporter.checkCancelled();
    reporter.status("Saving…");
    auto saving = Reporter::slice(reporter, 0.85, 1);
    return delivery.finish(*saving);
}

} // namespace kestrova
