#include "DSP.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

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

// ---- Noise ------------------------------------------------------------------------------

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

// ---- Hum --------------------------------------------------------------------------------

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
        best.prominence[h] = 10 * std::log10((power(freq) + 1e-12) / (neighbours + 1e-12));
        if (h < 6) {
            best.score += std::max(0.0, best.prominence[h]);
        }
    }
    return best;
}

} // namespace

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
    if (winner.score <= 30 || std::none_of(winner.prominence.begin(), winner.prominence.end(),
                                           [](double p) { return p > 10; })) {
        return std::nullopt;
    }
    Hum hum{winner.fundamental, {}};
    for (std::size_t h = 0; h < 10; ++h) {
        const double freq = static_cast<double>(h + 1) * winner.fundamental;
        if (winner.prominence[h] > 6 && freq < rate / 2 - 100) {
            hum.notches.push_back(freq);
        }
    }
    return hum;
}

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

// ---- Separation -------------------------------------------------------------------------

Separator::Separator(double rate, float strength) : m_waiting(2), m_voice(2) {
    const float binHz = static_cast<float>(rate / 4096.0);
    const auto lowBin = static_cast<std::size_t>(110.0f / binHz);
    const auto highBin = static_cast<std::size_t>(8000.0f / binHz);
    const std::size_t bins = static_cast<std::size_t>(m_stft.bins());
    m_stream.emplace(m_stft, 2, [=](std::size_t, Channels& re, Channels& im) {
        for (std::size_t i = 0; i < bins; ++i) {
            const float lr = re[0][i], li = im[0][i], rr = re[1][i], ri = im[1][i];
            const float agreement =
                2 * (lr * rr + li * ri) / (lr * lr + li * li + rr * rr + ri * ri + 1e-12f);
            float mask = std::pow(std::max(agreement, 0.0f), strength);
            if (i < lowBin) {
                mask *= 0.3f * static_cast<float>(i) / static_cast<float>(lowBin);
            }
            if (i > highBin) {
                mask *= std::max(0.0f, 1.0f - static_cast<float>(i - highBin) /
                                                  static_cast<float>(highBin));
            }
            const float vr = 0.5f * (lr + rr) * mask;
            const float vi = 0.5f * (li + ri) * mask;
            re[0][i] = re[1][i] = vr;
            im[0][i] = im[1][i] = vi;
        }
    });
}

void Separator::push(const Channels& planar, std::size_t count, Separation& out) {
    for (std::size_t c = 0; c < 2; ++c) {
        m_waiting[c].insert(m_waiting[c].end(), planar[c].begin(),
                            planar[c].begin() + static_cast<std::ptrdiff_t>(count));
    }
    m_stream->push(planar, count, m_voice);
    split(m_voice, out);
}

void Separator::finish(Separation& out) {
    m_stream->finish(m_voice);
    split(m_voice, out);
}

// The rest is the input minus the voice, sample by sample as the voice comes out.
void Separator::split(Channels& voice, Separation& out) {
    out.voice.resize(2);
    out.rest.resize(2);
    const std::size_t ready = voice[0].size();
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<float>& rest = out.rest[c];
        const std::size_t at = rest.size();
        rest.resize(at + ready);
        for (std::size_t i = 0; i < ready; ++i) {
            rest[at + i] = m_waiting[c][i] - voice[c][i];
        }
        out.voice[c].insert(out.voice[c].end(), voice[c].begin(), voice[c].end());
        m_waiting[c].erase(m_waiting[c].begin(),
                           m_waiting[c].begin() + static_cast<std::ptrdiff_t>(ready));
        voice[c].clear();
    }
}

Separation separate(const Channels& channels, double rate, float strength,
                    const ProgressFunction& progress) {
    if (channels.size() < 2) {
        throw KestrovaError("This needs stereo audio. Mono recordings have no left/right "
                            "difference to separate voice from music.");
    }
    // Both channels are read for the first one's length, the other past its end as silence.
    const std::size_t count = channels[0].size();
    constexpr std::size_t kPiece = 204800;
    Separator separator(rate, strength);
    Separation result;
    Channels piece(2);
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        for (std::size_t c = 0; c < 2; ++c) {
            piece[c].assign(n, 0.0f);
            if (channels[c].size() > at) {
                std::copy_n(channels[c].begin() + static_cast<std::ptrdiff_t>(at),
                            std::min(n, channels[c].size() - at), piece[c].begin());
            }
        }
        if (progress) {
            progress(0.5 * static_cast<double>(at) / static_cast<double>(count));
        }
        separator.push(piece, n, result);
    }
    separator.finish(result);
    if (progress) {
        progress(1);
    }
    return result;
}

Separation withoutLeak(const Separation& parts, double rate, const std::vector<bool>& speech) {
    if (parts.voice.size() < 2 || parts.rest.size() < 2 || parts.voice[0].empty()) {
        return parts;
    }
    STFT stft(4096);
    const std::size_t bins = static_cast<std::size_t>(stft.bins());
    const auto block = static_cast<std::size_t>(std::max(1.0, std::trunc(rate * 0.05)));
    const std::size_t length = parts.voice[0].size();
    const std::size_t frames = stft.frameCount(length);
    // The block under a frame's middle; frames outside the sound count as speech.
    const auto speaking = [&](std::size_t frame) {
        const auto middle =
            static_cast<std::ptrdiff_t>(frame * static_cast<std::size_t>(stft.hop())) -
            stft.n() / 2;
        if (middle < 0) {
            return true;
        }
        const std::size_t index = static_cast<std::size_t>(middle) / block;
        return index >= speech.size() || speech[index];
    };

    // The side (left − right) holds no centred voice, so it shows the music at every
    // moment, even where the voice took a bin whole. Where nobody speaks, the middle (left +
    // right) is music alone: per frequency, their ratio turns the side into the music the
    // middle holds.
    std::vector<float> middle(length);
    std::vector<float> side(length);
    for (std::size_t i = 0; i < length; ++i) {
        middle[i] = parts.voice[0][i] + 0.5f * (parts.rest[0][i] + parts.rest[1][i]);
        side[i] = 0.5f * (parts.rest[0][i] - parts.rest[1][i]);
    }
    std::vector<double> middleSum(bins, 0.0);
    std::vector<double> sideSum(bins, 0.0);
    std::vector<float> re(bins);
    std::vector<float> im(bins);
    std::size_t quiet = 0;
    for (std::size_t j = 0; j < frames; ++j) {
        if (speaking(j)) {
            continue;
        }
        ++quiet;
        stft.forward(stft.frame(middle, j).data(), re, im);
        const std::vector<float> inMiddle = stft.magnitudes(re, im);
        stft.forward(stft.frame(side, j).data(), re, im);
        const std::vector<float> inSide = stft.magnitudes(re, im);
        for (std::size_t b = 0; b < bins; ++b) {
            middleSum[b] += inMiddle[b];
            sideSum[b] += inSide[b];
        }
    }
    if (quiet == 0) {
        return parts;
    }
    std::vector<float> ratio(bins, 0.0f);
    for (std::size_t b = 0; b < bins; ++b) {
        ratio[b] = sideSum[b] > 0 ? static_cast<float>(middleSum[b] / sideSum[b]) : 0.0f;
    }
    double musicPower = 0; // per channel
    double leftPower = 0;  // of the music left in the voice part, per channel

    constexpr float kOverSubtract = 2.5f;
    const Channels together{parts.voice[0], parts.voice[1], parts.rest[0], parts.rest[1]};
    Channels moved = stft.process(together, {}, [&](std::size_t, Channels& r, Channels& i) {
        for (std::size_t b = 0; b < bins; ++b) {
            const float inMiddle = std::hypot(r[0][b] + 0.5f * (r[2][b] + r[3][b]),
                                              i[0][b] + 0.5f * (i[2][b] + i[3][b]));
            const float inSide = 0.5f * std::hypot(r[2][b] - r[3][b], i[2][b] - i[3][b]);
            const float music = kOverSubtract * ratio[b] * inSide;
            const float gain = inMiddle > 1e-9f ? std::max(0.0f, 1.0f - music / inMiddle) : 0.0f;
            // The music's middle and side, each heard in both channels.
            musicPower += double(ratio[b] * inSide) * double(ratio[b] * inSide) +
                          double(inSide) * double(inSide);
            for (std::size_t c = 0; c < 2; ++c) {
                const float takenRe = (1 - gain) * r[c][b];
                const float takenIm = (1 - gain) * i[c][b];
                r[c][b] -= takenRe;
                i[c][b] -= takenIm;
                r[c + 2][b] += takenRe;
                i[c + 2][b] += takenIm;
            }
            // The music's middle that the music part still lacks stayed with the voice;
            // its power taken between that of the missing magnitude (too little where the
            // phases differ) and the missing power (too much where they agree).
            const double expected = double(ratio[b] * inSide);
            const double found = 0.5 * double(std::hypot(r[2][b] + r[3][b], i[2][b] + i[3][b]));
            leftPower += std::max(0.0, expected * (expected - found));
        }
    });
    Separation result;
    result.voice = {std::move(moved[0]), std::move(moved[1])};
    result.rest = {std::move(moved[2]), std::move(moved[3])};
    result.musicInVoice = musicPower > 0 ? std::min(1.0, leftPower / musicPower) : 0.0;
    return result;
}

// ---- Speech regions ---------------------------------------------------------------------

std::vector<TimeRange> speechRanges(const std::vector<float>& samples, double rate, double minPause,
                                    double padding) {
    const auto win = static_cast<std::ptrdiff_t>(0.03 * rate);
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
        levels[i] = rms <= 1e-6f ? -120.0f : 20.0f * std::log10(rms);
    }
    std::vector<float> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const float noise = sorted[static_cast<std::size_t>(0.12 * static_cast<double>(m))];
    const float speech = sorted[static_cast<std::size_t>(0.92 * static_cast<double>(m))];
    const float threshold = std::max(-55.0f, noise + 0.28f * (speech - noise));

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
            ranges.push_back({std::max(0.0, s - padding), e + padding});
            speaking = false;
        }
    }
    if (speaking) {
        ranges.push_back({std::max(0.0, s - padding), static_cast<double>(m) * h});
    }

    std::vector<TimeRange> joined;
    for (const TimeRange& range : ranges) {
        if (!joined.empty() && range.lower <= joined.back().upper) {
            joined.back().upper = std::max(joined.back().upper, range.upper);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

// ---- Loudness ---------------------------------------------------------------------------

LoudnessMeter::LoudnessMeter(double rate, int channels)
    : m_step(static_cast<std::size_t>(std::max(1.0, std::trunc(rate / 10)))) {
    // The audio-equaliser cookbook's shelf and high-pass, computed for the actual rate.
    const double pi = std::numbers::pi;
    Biquad shelf{};
    {
        const double w = 2 * pi * 1500 / rate;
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
    const auto lufs = [](double z) { return 10 * std::log10(std::max(z, 1e-12)) - 0.691; };
    std::vector<double> blocks;
    blocks.reserve(m_steps.size() - 3);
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
    std::size_t frames = channels[0].size();
    for (const auto& channel : channels) {
        frames = std::min(frames, channel.size());
    }
    LoudnessMeter meter(rate, static_cast<int>(channels.size()));
    std::vector<const float*> pointers(channels.size());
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
    const float gain = std::min(8.0f, target / peak);
    for (auto& channel : channels) {
        for (float& x : channel) {
            x *= gain;
        }
    }
}

} // namespace kestrova::DSP
