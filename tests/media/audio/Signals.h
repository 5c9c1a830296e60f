/*
 * The generators return a new vector and depend only on their arguments, so a test gets the same
 * samples on every run; the other helpers mix signals and measure their level.
 */
#pragma once
// Signals made in memory for the signal-processing tests.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrova::test {

inline std::vector<float> sine(double freq, double rate, std::size_t count, double amplitude,
                               double phase = 0) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(
            amplitude *
            std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase));
    }
    return out;
}

// Deterministic white noise, uniform in −amplitude … amplitude.
inline std::vector<float> noise(std::size_t count, double amplitude, std::uint32_t seed = 1) {
    std::vector<float> out(count);
    // Unsigned arithmetic wraps at 32 bits, which is well defined, so a seed gives the same
    // sequence on every platform.
    std::uint32_t state = seed * 2654435761u + 1;
    for (float& x : out) {
        state = state * 1664525u + 1013904223u;
        // State 0 maps to -amplitude and 2147483648 to 0.
        x = static_cast<float>(amplitude * (static_cast<double>(state) / 4294967296.0 * 2 - 1));
    }
    return out;
}

// Mixes over the shorter of the two lengths; into never grows.
inline void add(std::vector<float>& into, const std::vector<float>& other) {
    for (std::size_t i = 0; i < into.size() && i < other.size(); ++i) {
        into[i] += other[i];
    }
}

// Covers from up to but not including to. The range must be non-empty and lie within x: an empty
// one divides zero by zero.
inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// For ratios of amplitude: 2 gives about 6 dB. A ratio of powers needs 10 in place of 20.
inline double dB(double ratio) {
    return 20 * std::log10(ratio);
}

} // namespace kestrova::test
