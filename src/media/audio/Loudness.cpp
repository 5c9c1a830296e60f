/*
 * Measures how loud audio is over its whole length. Each channel passes through a shelf and a
 * high-pass filter, the squared outputs are summed over the channels, and their mean is stored for
 * every tenth of a second. Filter state, the open step's energy and its sample count carry over
 * between feed calls, so where the audio is cut into chunks does not change the steps. integrated
 * then forms overlapping blocks of four steps and averages those that pass two gates, while
 * integratedLoudness runs the whole chain over audio held in memory.
 */
#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace kestrova::DSP {

// All coefficients are divided by a0 here, so feed needs no a0 term. The step is a whole number of
// samples, 4410 at 44100 Hz, and at least 1, because feed raises its count before comparing and
// would not match a step of 0.
LoudnessMeter::LoudnessMeter(double rate, int channels)
    : m_step(static_cast<std::size_t>(std::max(1.0, std::trunc(rate / 10)))) {
    // The audio-equaliser cookbook's shelf and high-pass, computed for the actual rate.
    const double pi = std::numbers::pi;
    Biquad shelf{};
    {
        const double w = 2 * pi * 1500 / rate;
        // This is the square root of the shelf's gain: 10^(4/40) is about 1.259, and its square
        // about 1.585, or +4 dB above the corner.
        const double a = std::pow(10.0, 4.0 / 40);
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double cw = std::cos(w);
        const double sa = 2 * std::sqrt(a) * alpha;
        const double a0 = (a + 1) - (a - 1) * cw + sa;
        shelf.b0 = a * ((a + 1) + (a - 1) * cw + sa) / a0;
        shelf.b1 = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
        shelf.b2 = a * ((a + 1) + (a - 1) * cw - sa) / a0;
        shelf.a1 = 2 * ((a - 1) - (a + 1) * cw) / a0;
        shelf.a2 = ((a + 1) - (a - 1) * cw - sa) / a0;
    }
    Biquad highPass{};
    {
        const double w = 2 * pi * 38 / rate;
        const double alpha = std::sin(w);
        const double cw = std::cos(w);
        const double a0 = 1 + alpha;
        highPass.b0 = (1 + cw) / 2 / a0;
        highPass.b1 = -(1 + cw) / a0;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2 * cw / a0;
        highPass.a2 = (1 - alpha) / a0;
    }
    m_filters.assign(static_cast<std::size_t>(std::max(1, channels)), {shelf, highPass});
}

void LoudnessMeter::feed(const float* const* data, int channels, std::size_t frames) {
    if (frames == 0) {
        return;
    }
    // Channels beyond those the meter was built for are ignored, and a negative count reads as
    // none.
    const std::size_t measured =
        std::min(m_filters.size(), static_cast<std::size_t>(std::max(0, channels)));
    // Filter channel by channel (the state stays in registers), then gather per frame.
    std::vector<double> power(frames, 0.0);
    for (std::size_t c = 0; c < measured; ++c) {
        Biquad s1 = m_filters[c][0];
        Biquad s2 = m_filters[c][1];
        const float* x = data[c];
        for (std::size_t f = 0; f < frames; ++f) {
            const double in = x[f];
            const double y1 = s1.b0 * in + s1.z1;
            s1.z1 = s1.b1 * in - s1.a1 * y1 + s1.z2;
            s1.z2 = s1.b2 * in - s1.a2 * y1;
            const double y2 = s2.b0 * y1 + s2.z1;
            s2.z1 = s2.b1 * y1 - s2.a1 * y2 + s2.z2;
            s2.z2 = s2.b2 * y1 - s2.a2 * y2;
            power[f] += y2 * y2;
        }
        m_filters[c][0] = s1;
        m_filters[c][1] = s2;
    }
    const double step = static_cast<double>(m_step);
    for (std::size_t f = 0; f < frames; ++f) {
        m_energy += power[f];
        // A step may span several feed calls. A tail shorter than a step stays in m_energy and
        // does not count in the result.
        if (++m_count == m_step) {
            m_steps.push_back(m_energy / step);
            m_count = 0;
            m_energy = 0;
        }
    }
}

std::optional<double> LoudnessMeter::integrated() const {
    if (m_steps.size() < 4) {
        return std::nullopt;
    }
    // The floor keeps the logarithm finite: silence gives about -120.7, which the -70 gate then
    // drops.
    const auto lufs = [](double z) { return 10 * std::log10(std::max(z, 1e-12)) - 0.691; };
    std::vector<double> blocks;
    blocks.reserve(m_steps.size() - 3);
    // Neighbouring blocks share three steps, so 10 steps give 7 blocks. Writing j + 3 on the left
    // avoids an unsigned subtraction.
    for (std::size_t j = 0; j + 3 < m_steps.size(); ++j) {
        const double z = (m_steps[j] + m_steps[j + 1] + m_steps[j + 2] + m_steps[j + 3]) / 4;
        if (lufs(z) > -70) {
            blocks.push_back(z);
        }
    }
    if (blocks.empty()) {
        return std::nullopt;
    }
    const auto mean = [](const std::vector<double>& values) {
        return std::accumulate(values.begin(), values.end(), 0.0) /
               static_cast<double>(values.size());
    };
    // Means are taken over power, not over decibels. Blocks of 0.1 and 0.001 average 0.0505, or
    // about -13.7, so the gate lies at -23.7; the quiet block at -30.7 falls out and the result is
    // -10.7.
    const double gate = lufs(mean(blocks)) - 10;
    std::vector<double> kept;
    for (double z : blocks) {
        if (lufs(z) > gate) {
            kept.push_back(z);
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return lufs(mean(kept));
}

std::optional<double> integratedLoudness(const Channels& channels, double rate) {
    if (channels.empty()) {
        return std::nullopt;
    }
    // Only the length that all channels share is measured, so no pointer is read past a shorter
    // channel's end.
    std::size_t frames = channels[0].size();
    for (const auto& channel : channels) {
        frames = std::min(frames, channel.size());
    }
    LoudnessMeter meter(rate, static_cast<int>(channels.size()));
    std::vector<const float*> pointers(channels.size());
    // Chunks bound the per-frame power buffer that feed allocates, whatever the length of the
    // audio.
    constexpr std::size_t kChunk = 65536;
    for (std::size_t at = 0; at < frames; at += kChunk) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            pointers[c] = channels[c].data() + at;
        }
        meter.feed(pointers.data(), static_cast<int>(channels.size()),
                   std::min(kChunk, frames - at));
    }
    return meter.integrated();
}

} // namespace kestrova::DSP
