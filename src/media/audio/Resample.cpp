/*
 * Converts one channel of samples to another rate in a single soxr call.
 */
#include "AudioEngine.h"

#include "core/Log.h"

#include <soxr.h>

#include <cmath>

namespace kestrova::AudioEngine {

std::vector<float> resample(const std::vector<float>& samples, double from, double to) {
    // Writing !(x > 0) also catches NaN, which x <= 0 would let through.
    if (from == to || samples.empty() || !(from > 0) || !(to > 0)) {
        return samples;
    }
    const auto expected =
        static_cast<std::size_t>(std::ceil(static_cast<double>(samples.size()) * to / from));
    // The spare room lets soxr write slightly more than the ratio predicts: 1000 samples from
    // 44100 to 48000 Hz expect 1089, so 5185 are allocated, and done later trims the rest.
    std::vector<float> out(expected + 4096);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Mastering quality: the very-high recipe with a steep, linear-phase filter.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(from, to, 1, samples.data(), samples.size(), nullptr,
                                            out.data(), out.size(), &done, &io, &quality, nullptr);
    if (error) {
        // Never fails: the input comes back unchanged.
        Log::warning(std::string("resample: ") + error);
        return samples;
    }
    out.resize(done);
    return out;
}

} // namespace kestrova::AudioEngine
