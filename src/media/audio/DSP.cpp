/*
 * Holds the noise reduction presets, the channel mixes, the search for speech and peak levelling.
 * speechRanges reduces samples to one level per 30 ms window, derives a threshold from the spread
 * of those levels, and turns the windows that reach it into padded, joined ranges. The functions
 * share no state, and peakNormalize alone changes its argument.
 */
#include "DSP.h"

#include <algorithm>
#include <cmath>

namespace kestrova::DSP {

namespace Strengths {

std::string_view rawValue(Strength strength) {
    switch (strength) {
    case Strength::light:
        return "Light";
    case Strength::medium:
        return "Voice";
    case Strength::strong:
        return "Strong";
    case Strength::studio:
        return "Studio voice";
    }
    return "Voice";
}

std::optional<Strength> fromRawValue(std::string_view raw) {
    // Titles must match exactly, case included: "Voice" gives medium, "Medium" gives none.
    for (Strength strength : allCases) {
        if (rawValue(strength) == raw) {
            return strength;
        }
    }
    return std::nullopt;
}

float overSubtract(Strength strength) {
    switch (strength) {
    case Strength::light:
        return 1.3f;
    case Strength::strong:
        return 2.6f;
    case Strength::medium:
    case Strength::studio:
        return 1.8f;
    }
    return 1.8f;
}

// As gains, 0.25 is about −12 dB, 0.12 about −18 dB and 0.05 about −26 dB, so a lower floor lets
// more noise be removed.
float floor(Strength strength) {
    switch (strength) {
    case Strength::light:
        return 0.25f;
    case Strength::strong:
        return 0.05f;
    case Strength::medium:
    case Strength::studio:
        return 0.12f;
    }
    return 0.12f;
}

} // namespace Strengths

std::vector<float> mixDown(const Channels& channels) {
    if (channels.empty()) {
        return {};
    }
    if (channels.size() == 1) {
        return channels[0];
    }
    std::vector<float> sum = channels[0];
    for (std::size_t c = 1; c < channels.size(); ++c) {
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] += channels[c][i];
        }
    }
    // Averaging keeps full-scale channels within full scale.
    const float scale = 1.0f / static_cast<float>(channels.size());
    for (float& x : sum) {
        x *= scale;
    }
    return sum;
}

std::vector<float> mixDownSpectrum(const Channels& arrays) {
    std::vector<float> sum = arrays[0];
    for (std::size_t c = 1; c < arrays.size(); ++c) {
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] += arrays[c][i];
        }
    }
    return sum;
}

// ---- Speech regions ---------------------------------------------------------------------

std::vector<TimeRange> speechRanges(const std::vector<float>& samples, double rate, double minPause,
                                    double padding) {
    const auto win = static_cast<std::ptrdiff_t>(0.03 * rate);
    // Past this test there is at least one whole window, which the percentile lookups below rely
    // on.
    if (win <= 0 || static_cast<std::ptrdiff_t>(samples.size()) <= win) {
        return {{0, static_cast<double>(samples.size()) / rate}};
    }
    const std::size_t window = static_cast<std::size_t>(win);
    const std::size_t m = samples.size() / window;
    std::vector<float> levels(m);
    for (std::size_t i = 0; i < m; ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < window; ++k) {
            const float x = samples[i * window + k];
            sum += x * x;
        }
        const float rms = std::sqrt(sum / static_cast<float>(window));
        // The fixed −120 avoids the logarithm of zero and equals the level of an RMS of 1e-6.
        levels[i] = rms <= 1e-6f ? -120.0f : 20.0f * std::log10(rms);
    }
    std::vector<float> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const float noise = sorted[static_cast<std::size_t>(0.12 * static_cast<double>(m))];
    const float speech = sorted[static_cast<std::size_t>(0.92 * static_cast<double>(m))];
    // With noise at −60 dB and speech at −20 dB the threshold is −48.8 dB. In very quiet
    // recordings −55 dB takes over, so faint noise does not pass as speech.
    const float threshold = std::max(-55.0f, noise + 0.28f * (speech - noise));

    // The window was cut to whole samples, so its true length is used: at 22050 Hz it is 661
    // samples, slightly under 30 ms.
    const double h = static_cast<double>(window) / rate;
    std::vector<TimeRange> ranges;
    bool speaking = false;
    double s = 0;
    double e = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double at = static_cast<double>(i) * h;
        if (levels[i] >= threshold) {
            if (!speaking) {
                s = at;
                speaking = true;
            }
            e = static_cast<double>(i + 1) * h;
        } else if (speaking && at - e >= minPause) {
            // `e` is the end of the last loud window, so the pause itself stays out of the range.
            // With 30 ms windows and a minPause of 0.25, the tenth quiet window closes it.
            ranges.push_back({std::max(0.0, s - padding), e + padding});
            speaking = false;
        }
    }
    if (speaking) {
        // Speech still open runs to the end of the last whole window, including a final pause too
        // short to close it.
        ranges.push_back({std::max(0.0, s - padding), static_cast<double>(m) * h});
    }

    std::vector<TimeRange> joined;
    for (const TimeRange& range : ranges) {
        // Padding can make neighbours meet: speech ending at 1.0 and resuming at 1.2 overlaps with
        // 0.12 on each side. Ranges arrive in order, so comparing with the last one is enough.
        if (!joined.empty() && range.lower <= joined.back().upper) {
            joined.back().upper = std::max(joined.back().upper, range.upper);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

void peakNormalize(Channels& channels, float target) {
    float peak = 0;
    for (const auto& channel : channels) {
        for (float x : channel) {
            peak = std::max(peak, std::abs(x));
        }
    }
    if (!(peak > 1e-6f)) {
        return;
    }
    // One gain for all channels keeps their balance. A peak of 0.5 with target 0.95 gives 1.9; a
    // peak of 0.01 would need 95, gets 8 and ends at 0.08.
    const float gain = std::min(8.0f, target / peak);
    for (auto& channel : channels) {
        for (float& x : channel) {
            x *= gain;
        }
    }
}

} // namespace kestrova::DSP
