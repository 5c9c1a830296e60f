#include "STFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kestrova {
namespace {

// FFTW's planner keeps global state: only execution is thread-safe.
std::mutex& planLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

struct STFT::Plans {
    float* time = nullptr;
    fftwf_complex* freq = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

STFT::STFT(int size)
    : m_n(size), m_hop(size / 4), m_bins(size / 2), m_window(static_cast<std::size_t>(size)),
      m_plans(new Plans) {
    for (int i = 0; i < m_n; ++i) {
        const double hann = 0.5 * (1 - std::cos(2 * std::numbers::pi * i / m_n));
        m_window[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(hann));
    }
    m_plans->time = fftwf_alloc_real(static_cast<std::size_t>(m_n));
    m_plans->freq = fftwf_alloc_complex(static_cast<std::size_t>(m_bins + 1));
    {
        std::lock_guard guard(planLock());
        m_plans->forward = fftwf_plan_dft_r2c_1d(m_n, m_plans->time, m_plans->freq, FFTW_ESTIMATE);
        m_plans->inverse = fftwf_plan_dft_c2r_1d(m_n, m_plans->freq, m_plans->time, FFTW_ESTIMATE);
    }

    // Measure the round-trip factor instead of assuming the transform's convention.
    std::vector<float> x(static_cast<std::size_t>(m_n));
    for (int i = 0; i < m_n; ++i) {
        const float fi = static_cast<float>(i);
        x[static_cast<std::size_t>(i)] = std::sin(0.37f * fi) + 0.5f * std::cos(1.3f * fi);
    }
    std::vector<float> re(static_cast<std::size_t>(m_bins));
    std::vector<float> im(static_cast<std::size_t>(m_bins));
    forward(x.data(), re, im);
    const std::vector<float> y = inverse(re, im);
    float xx = 0;
    float yx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        xx += x[i] * x[i];
        yx += y[i] * x[i];
    }
    m_scale = xx / std::max(yx, 1e-9f);
}

STFT::~STFT() {
    {
        std::lock_guard guard(planLock());
        fftwf_destroy_plan(m_plans->forward);
        fftwf_destroy_plan(m_plans->inverse);
    }
    fftwf_free(m_plans->time);
    fftwf_free(m_plans->freq);
    delete m_plans;
}

std::size_t STFT::frameCount(std::size_t count) const noexcept {
    const std::size_t hop = static_cast<std::size_t>(m_hop);
    return std::max<std::size_t>(1, (count + static_cast<std::size_t>(m_n)) / hop + 1);
}

std::vector<float> STFT::frame(const std::vector<float>& samples, std::size_t index) const {
    std::vector<float> out(static_cast<std::size_t>(m_n), 0.0f);
    const auto first = static_cast<std::ptrdiff_t>(index) * m_hop - m_n;
    const auto count = static_cast<std::ptrdiff_t>(samples.size());
    for (std::ptrdiff_t i = 0; i < m_n; ++i) {
        const std::ptrdiff_t s = first + i;
        if (s >= 0 && s < count) {
            out[static_cast<std::size_t>(i)] =
                samples[static_cast<std::size_t>(s)] * m_window[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

void STFT::forward(const float* frame, std::vector<float>& re, std::vector<float>& im) {
    std::copy(frame, frame + m_n, m_plans->time);
    fftwf_execute(m_plans->forward);
    const fftwf_complex* freq = m_plans->freq;
    // Packed layout: DC and the rate/2 term share entry 0.
    re[0] = freq[0][0];
    im[0] = freq[m_bins][0];
    for (int k = 1; k < m_bins; ++k) {
        re[static_cast<std::size_t>(k)] = freq[k][0];
        im[static_cast<std::size_t>(k)] = freq[k][1];
    }
}

void STFT::inverseInto(const float* re, const float* im, float* out) {
    fftwf_complex* freq = m_plans->freq;
    freq[0][0] = re[0];
    freq[0][1] = 0;
    freq[m_bins][0] = im[0];
    freq[m_bins][1] = 0;
    for (int k = 1; k < m_bins; ++k) {
        freq[k][0] = re[k];
        freq[k][1] = im[k];
    }
    fftwf_execute(m_plans->inverse);
    for (int i = 0; i < m_n; ++i) {
        out[i] = m_plans->time[i] * m_scale;
    }
}

std::vector<float> STFT::inverse(const std::vector<float>& re, const std::vector<float>& im) {
    std::vector<float> out(static_cast<std::size_t>(m_n));
    inverseInto(re.data(), im.data(), out.data());
    return out;
}

std::vector<float> STFT::magnitudes(const std::vector<float>& re,
                                    const std::vector<float>& im) const {
    std::vector<float> out(static_cast<std::size_t>(m_bins));
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    }
    return out;
}

Channels STFT::process(const Channels& channels, const ProgressFunction& progress,
                       const Modify& modify) {
    const std::size_t count = channels.empty() ? 0 : channels[0].size();
    const std::size_t frames = frameCount(count);
    const std::size_t n = static_cast<std::size_t>(m_n);
    const std::size_t hop = static_cast<std::size_t>(m_hop);
    const std::size_t bins = static_cast<std::size_t>(m_bins);

    // Buffer index b stands for sample b − n.
    Channels buffers(channels.size(), std::vector<float>(count + 2 * n, 0.0f));
    Channels re(channels.size(), std::vector<float>(bins, 0.0f));
    Channels im(channels.size(), std::vector<float>(bins, 0.0f));
    std::vector<float> windowed(n);
    std::vector<float> y(n);

    for (std::size_t j = 0; j < frames; ++j) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::vector<float>& samples = channels[c];
            const std::size_t size = samples.size();
            const std::size_t start = j * hop; // buffer index of the frame's first sample
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t b = start + i;
                windowed[i] = (b >= n && b - n < size) ? samples[b - n] * m_window[i] : 0.0f;
            }
            forward(windowed.data(), re[c], im[c]);
        }
        modify(j, re, im);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            inverseInto(re[c].data(), im[c].data(), y.data());
            float* out = buffers[c].data() + j * hop;
            for (std::size_t i = 0; i < n; ++i) {
                out[i] += y[i] * m_window[i];
            }
        }
        if (progress && j % 200 == 0) {
            progress(static_cast<double>(j) / static_cast<double>(frames));
        }
    }

    Channels result(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        result[c].resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            result[c][i] = buffers[c][n + i] * 0.5f;
        }
    }
    return result;
}

} // namespace kestrova
