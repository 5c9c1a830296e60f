#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrova::DSP {

namespace {
// A frame this many dB over the noise profile gets the strength's whole over-subtraction;
// one at kSubtractLeastSNR or more gets none (the profile taken off once).
constexpr double kSubtractFullSNR = 0;
constexpr double kSubtractLeastSNR = 20;

// The mono mix of `count` samples of `planar` into `mono`, as mixDown makes it.
void mixInto(const Channels& planar, std::size_t count, std::vector<float>& mono) {
    mono.assign(planar[0].begin(), planar[0].begin() + static_cast<std::ptrdiff_t>(count));
    if (planar.size() == 1) {
        return;
    }
    for (std::size_t c = 1; c < planar.size(); ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            mono[i] += planar[c][i];
        }
    }
    const float scale = 1.0f / static_cast<float>(planar.size());
    for (float& x : mono) {
        x *= scale;
    }
}

} // namespace

Denoiser::Denoiser(double rate, std::size_t channels, Strength strength)
    : m_rate(rate), m_channels(channels), m_strength(strength),
      m_noise(static_cast<std::size_t>(m_stft.bins()), 0.0f),
      m_memory(static_cast<std::size_t>(m_stft.bins()), 1.0f),
      m_raw(static_cast<std::size_t>(m_stft.bins())), m_re(static_cast<std::size_t>(m_stft.bins())),
      m_im(static_cast<std::size_t>(m_stft.bins())) {
    m_framer.emplace(m_stft, 1);
}

void Denoiser::measure(const Channels& planar, std::size_t count) {
    if (count == 0 || planar.empty()) {
        return;
    }
    mixInto(planar, count, m_mono[0]);
    m_framer->push(m_mono, count, [this](std::size_t, const Channels& windowed) {
        m_stft.forward(windowed[0].data(), m_re, m_im);
        // Both parts count: with the real parts alone, a steady tone whose phase happens to
        // land near ±90° at a frame's centre looks silent, and the tone is taken for noise.
        double sum = 0;
        for (std::size_t b = 0; b < m_re.size(); ++b) {
            sum += static_cast<double>(m_re[b]) * m_re[b] + static_cast<double>(m_im[b]) * m_im[b];
        }
        m_energy.push_back(sum);
    });
}

void Denoiser::endMeasure() {
    m_framer->finish([this](std::size_t, const Channels& windowed) {
        m_stft.forward(windowed[0].data(), m_re, m_im);
        double sum = 0;
        for (std::size_t b = 0; b < m_re.size(); ++b) {
            sum += static_cast<double>(m_re[b]) * m_re[b] + static_cast<double>(m_im[b]) * m_im[b];
        }
        m_energy.push_back(sum);
    });
    const std::size_t frames = m_energy.size();
    std::vector<std::size_t> order(frames);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_energy[a] < m_energy[b]; });
    const std::size_t k = frames >= 40 ? frames / 10 : 4;
    m_quietest.assign(frames, false);
    for (std::size_t i = 0; i < std::min(k, frames); ++i) {
        // Frames wholly outside the signal or of digital silence say nothing of the noise.
        if (m_energy[order[i]] > 0) {
            m_quietest[order[i]] = true;
            ++m_kept;
        }
    }
    m_energy = {};
    m_framer.emplace(m_stft, 1);
}

void Denoiser::profile(const Channels& planar, std::size_t count) {
    if (count == 0 || planar.empty()) {
        return;
    }
    mixInto(planar, count, m_mono[0]);
    m_framer->push(m_mono, count, [this](std::size_t j, const Channels& windowed) {
        if (j < m_quietest.size() && m_quietest[j]) {
            m_stft.forward(windowed[0].data(), m_re, m_im);
            const std::vector<float> m = m_stft.magnitudes(m_re, m_im);
            for (std::size_t b = 0; b < m.size(); ++b) {
                m_noise[b] += m[b];
            }
        }
    });
}

void Denoiser::endProfile() {
    m_framer->finish([this](std::size_t j, const Channels& windowed) {
        if (j < m_quietest.size() && m_quietest[j]) {
            m_stft.forward(windowed[0].data(), m_re, m_im);
            const std::vector<float> m = m_stft.magnitudes(m_re, m_im);
            for (std::size_t b = 0; b < m.size(); ++b) {
                m_noise[b] += m[b];
            }
        }
    });
    if (m_kept > 0) {
        for (float& value : m_noise) {
            value /= static_cast<float>(m_kept);
        }
    }
    m_framer.reset();
    m_quietest = {};
    m_stream.emplace(m_stft, m_channels, [this](std::size_t, Channels& reals, Channels& imags) {
        gains(reals, imags);
    });
}

void Denoiser::process(const Channels& planar, std::size_t count, Channels& out) {
    m_stream->push(planar, count, out);
}

void Denoiser::finish(Channels& out) {
    m_stream->finish(out);
}

void Denoiser::gains(Channels& reals, Channels& imags) {
    if (reals.empty()) {
        return;
    }
    const std::size_t bins = m_noise.size();
    const auto lowBin = static_cast<std::size_t>(75.0f / static_cast<float>(m_rate / 2048.0));
    const float over = Strengths::overSubtract(m_strength);
    const float gainFloor = Strengths::floor(m_strength);
    const std::vector<float> m = m_stft.magnitudes(mixDownSpectrum(reals), mixDownSpectrum(imags));
    // Strong removal takes less off where the frame stands well above the noise, so speech
    // that is clearly there keeps its quieter parts (over-subtraction after the frame's SNR);
    // the other strengths subtract gently enough as they are.
    float frameOver = over;
    if (m_strength == Strength::strong) {
        double signal = 0;
        double expected = 0;
        for (std::size_t b = lowBin; b < bins; ++b) {
            signal += static_cast<double>(m[b]) * m[b];
            expected += static_cast<double>(m_noise[b]) * m_noise[b];
        }
        const double snr = 10 * std::log10((signal + 1e-20) / (expected + 1e-20));
        const double share =
            std::clamp((snr - kSubtractFullSNR) / (kSubtractLeastSNR - kSubtractFullSNR), 0.0, 1.0);
        frameOver = over - (over - 1) * static_cast<float>(share);
    }
    for (std::size_t b = 0; b < bins; ++b) {
        if (b < lowBin) {
            m_raw[b] = 0;
            continue;
        }
        const float e = m[b] > 1e-9f ? (m[b] - m_noise[b] * frameOver) / m[b] : 0.0f;
        m_raw[b] = std::max(std::min(e, 1.0f), gainFloor);
    }
    for (std::size_t b = 0; b < bins; ++b) {
        float smooth = m_raw[b];
        if (bins >= 3 && b >= 1 && b + 1 < bins) {
            smooth = (m_raw[b - 1] + 2 * m_raw[b] + m_raw[b + 1]) / 4;
        }
        // Gains rise at once and fall gradually, so noise bursts do not flutter.
        const float previous = m_memory[b];
        const float gain = previous < smooth ? smooth : 0.3f * smooth + 0.7f * previous;
        m_memory[b] = gain;
        for (std::size_t c = 0; c < reals.size(); ++c) {
            reals[c][b] *= gain;
            imags[c][b] *= gain;
        }
    }
}

Channels denoise(const Channels& channels, double rate, Strength strength,
                 const ProgressFunction& progress) {
    const auto report = [&](double fraction) {
        if (progress) {
            progress(fraction);
        }
    };
    const std::size_t count = channels.empty() ? 0 : channels[0].size();
    Denoiser denoiser(rate, channels.size(), strength);
    denoiser.measure(channels, count);
    denoiser.endMeasure();
    report(0.15);
    denoiser.profile(channels, count);
    denoiser.endProfile();
    report(0.25);
    // In pieces, for the progress between them.
    constexpr std::size_t kPiece = 102400;
    Channels out(channels.size());
    Channels piece(channels.size());
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            piece[c].assign(channels[c].begin() + static_cast<std::ptrdiff_t>(at),
                            channels[c].begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        report(0.25 + 0.75 * static_cast<double>(at) / static_cast<double>(count));
        denoiser.process(piece, n, out);
    }
    denoiser.finish(out);
    return out;
}

} // namespace kestrova::DSP
