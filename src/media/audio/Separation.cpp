#include "DSP.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrova::DSP {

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

namespace {

// The side (left − right) holds no centred voice, so it shows the music at every moment,
// even where the voice took a bin whole. Where nobody speaks, the middle (left + right) is
// music alone: per frequency, their ratio turns the side into the music the middle holds.
// None when nobody is ever silent.
std::optional<std::vector<float>> musicRatio(const Separation& parts, double rate,
                                             const std::vector<bool>& speech, STFT& stft) {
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
        return std::nullopt;
    }
    std::vector<float> ratio(bins, 0.0f);
    for (std::size_t b = 0; b < bins; ++b) {
        ratio[b] = sideSum[b] > 0 ? static_cast<float>(middleSum[b] / sideSum[b]) : 0.0f;
    }
    return ratio;
}

} // namespace

Separation withoutLeak(const Separation& parts, double rate, const std::vector<bool>& speech) {
    if (parts.voice.size() < 2 || parts.rest.size() < 2 || parts.voice[0].empty()) {
        return parts;
    }
    STFT stft(4096);
    const std::size_t bins = static_cast<std::size_t>(stft.bins());
    const std::optional<std::vector<float>> found = musicRatio(parts, rate, speech, stft);
    if (!found) {
        return parts;
    }
    const std::vector<float>& ratio = *found;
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
            const double got = 0.5 * double(std::hypot(r[2][b] + r[3][b], i[2][b] + i[3][b]));
            leftPower += std::max(0.0, expected * (expected - got));
        }
    });
    Separation result;
    result.voice = {std::move(moved[0]), std::move(moved[1])};
    result.rest = {std::move(moved[2]), std::move(moved[3])};
    result.musicInVoice = musicPower > 0 ? std::min(1.0, leftPower / musicPower) : 0.0;
    return result;
}

} // namespace kestrova::DSP
