/*
 * Detects mains hum near 50 or 60 Hz and removes it with narrow notches. humWindow picks a stretch
 * from the middle, findHum compares tone powers in it, and HumFilter then runs over the whole
 * audio, keeping its state between calls so that pieces join without a break.
 */
#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::DSP {

// Goertzel's recurrence: the power at one frequency without a full transform. The result is not
// divided by the length, so compare only values taken over equally long stretches.
double tonePower(const std::vector<float>& samples, double rate, double freq, std::size_t start,
                 std::size_t limit) {
    const double c = 2 * std::cos(2 * std::numbers::pi * freq / rate);
    double s1 = 0;
    double s2 = 0;
    const std::size_t end = std::min(start + limit, samples.size());
    for (std::size_t i = start; i < end; ++i) {
        const double s = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

namespace {

struct HumCandidate {
    double fundamental = 0;
    double score = 0;
    std::array<double, 10> prominence{};
};

HumCandidate analyseHum(const std::vector<float>& mono, double rate, std::size_t start,
                        std::size_t length, double base) {
    const auto power = [&](double f) { return tonePower(mono, rate, f, start, length); };
    HumCandidate best;
    double bestPower = -1;
    // Mains frequency wanders, so 49.7 … 50.3 Hz are tried for a base of 50. The third harmonic
    // helps where the fundamental is weak.
    for (int step = -3; step <= 3; ++step) {
        const double f = base + 0.1 * step;
        const double p = power(f) + power(3 * f);
        if (p > bestPower) {
            bestPower = p;
            best.fundamental = f;
        }
    }
    for (std::size_t h = 0; h < 10; ++h) {
        const double freq = static_cast<double>(h + 1) * best.fundamental;
        const double neighbours = 0.5 * (power(freq - 3) + power(freq + 3));
        // Level in dB over the mean power 3 Hz to either side; 100 times that power gives 20. The
        // small constants make silence 0 dB.
        best.prominence[h] = 10 * std::log10((power(freq) + 1e-12) / (neighbours + 1e-12));
        if (h < 6) {
            best.score += std::max(0.0, best.prominence[h]);
        }
    }
    return best;
}

} // namespace

// For 20 s at 48 kHz this gives start 288000 and length 384000. One second or less gives a length
// of 0, meaning too short to judge.
std::pair<std::size_t, std::size_t> humWindow(std::size_t count, double rate) {
    const std::size_t length = std::min(count, static_cast<std::size_t>(8 * rate));
    if (length <= static_cast<std::size_t>(rate)) {
        return {0, 0};
    }
    return {(count - length) / 2, length};
}

std::optional<Hum> findHum(const std::vector<float>& window, double rate) {
    const HumCandidate at50 = analyseHum(window, rate, 0, window.size(), 50);
    const HumCandidate at60 = analyseHum(window, rate, 0, window.size(), 60);
    const HumCandidate& winner = at60.score > at50.score ? at60 : at50;
    // Asks for a high total and one clearly standing harmonic, so many slight bumps alone do not
    // pass.
    if (winner.score <= 30 || std::none_of(winner.prominence.begin(), winner.prominence.end(),
                                           [](double p) { return p > 10; })) {
        return std::nullopt;
    }
    Hum hum{winner.fundamental, {}};
    for (std::size_t h = 0; h < 10; ++h) {
        const double freq = static_cast<double>(h + 1) * winner.fundamental;
        // Weak harmonics are left alone, as are those within 100 Hz of half the sample rate.
        if (winner.prominence[h] > 6 && freq < rate / 2 - 100) {
            hum.notches.push_back(freq);
        }
    }
    return hum;
}

// Every channel gets its own copy of the notches because each holds the past samples of its
// signal. b1 appears twice since a notch has the same middle coefficient above and below.
HumFilter::HumFilter(const Hum& hum, double rate, std::size_t channels) {
    std::vector<Notch> notches;
    for (const double freq : hum.notches) {
        const double w = 2 * std::numbers::pi * freq / rate;
        const double alpha = std::sin(w) / 60; // Q = 30
        const double a0 = 1 + alpha;
        const auto b0 = static_cast<float>(1 / a0);
        const auto b1 = static_cast<float>(-2 * std::cos(w) / a0);
        notches.push_back({b0, b1, b0, b1, static_cast<float>((1 - alpha) / a0)});
    }
    m_notches.assign(channels, notches);
}

// Notches run in series, each on the output of the one before. `count` is cut to the channel's
// length, which is why removeHum can pass SIZE_MAX for everything.
void HumFilter::apply(Channels& planar, std::size_t count) {
    for (std::size_t c = 0; c < std::min(planar.size(), m_notches.size()); ++c) {
        const std::size_t n = std::min(count, planar[c].size());
        for (Notch& f : m_notches[c]) {
            float* samples = planar[c].data();
            for (std::size_t i = 0; i < n; ++i) {
                const float x = samples[i];
                const float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
                f.x2 = f.x1;
                f.x1 = x;
                f.y2 = f.y1;
                f.y1 = y;
                samples[i] = y;
            }
        }
    }
}

// Returns the fundamental removed; with no result, the channels are unchanged.
std::optional<double> removeHum(Channels& channels, double rate) {
    const std::vector<float> mono = mixDown(channels);
    const auto [start, length] = humWindow(mono.size(), rate);
    if (length == 0) {
        return std::nullopt;
    }
    const std::vector<float> window(mono.begin() + static_cast<std::ptrdiff_t>(start),
                                    mono.begin() + static_cast<std::ptrdiff_t>(start + length));
    const std::optional<Hum> hum = findHum(window, rate);
    if (!hum) {
        return std::nullopt;
    }
    HumFilter(*hum, rate, channels.size()).apply(channels, SIZE_MAX);
    return hum->fundamental;
}

} // namespace kestrova::DSP
