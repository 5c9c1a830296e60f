#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::DSP {

namespace {

constexpr std::size_t kSampledFrames = 200'000;

// max(1, whole part of rate × seconds): the length of one analysis block.
std::size_t blockLength(double rate, double seconds) {
    const auto length = static_cast<std::size_t>(rate * seconds);
    return length < 2 ? 1 : length;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

} // namespace

std::optional<float> sideRatio(const std::vector<float>& left, const std::vector<float>& right) {
    const std::size_t frames = std::min(left.size(), right.size());
    const std::size_t step = frames < kSampledFrames ? 1 : frames / kSampledFrames;
    float level = 0;
    float difference = 0;
    for (std::size_t i = 0; i < frames; i += step) {
        level += std::abs(left[i]) + std::abs(right[i]);
        difference += std::abs(left[i] - right[i]);
    }
    if (!(level > 0)) {
        return std::nullopt;
    }
    return difference / level;
}

bool isStereo(const Channels& channels) {
    if (channels.size() != 2 || channels[0].empty()) {
        return false;
    }
    const auto ratio = sideRatio(channels[0], channels[1]);
    return ratio && *ratio >= 0.01f;
}

std::vector<float> duckGain(const Channels& voice, double rate, float level) {
    const std::vector<float> mono = mixDown(voice);
    const std::size_t block = blockLength(rate, 0.05);
    std::vector<double> levels;
    for (std::size_t at = 0; at < mono.size(); at += block) {
        levels.push_back(rms(mono, at, std::min(at + block, mono.size())));
    }
    double threshold = 0;
    if (!levels.empty()) {
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        threshold =
            0.18 * sorted[static_cast<std::size_t>(static_cast<double>(sorted.size() - 1) * 0.9)];
    }

    std::vector<float> gains;
    gains.reserve(levels.size());
    float gain = 1;
    int hold = 0;
    for (double blockLevel : levels) {
        float target = level;
        if (blockLevel > threshold) {
            hold = 8;
        } else if (hold <= 1) {
            hold = 0;
            target = 1;
        } else {
            --hold;
        }
        // Down quickly when speech starts, back up slowly in the pauses.
        gain += (gain > target ? 0.5f : 0.08f) * (target - gain);
        gains.push_back(gain);
    }

    std::vector<float> curve(mono.size(), 1.0f);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const float from = gains[i];
        const float to = i + 1 < gains.size() ? gains[i + 1] : from;
        const std::size_t start = i * block;
        const std::size_t end = std::min(start + block, curve.size());
        for (std::size_t p = 0; p < end - start; ++p) {
            curve[start + p] =
                from + static_cast<float>(p) * (to - from) / static_cast<float>(block);
        }
    }
    return curve;
}

float softClip(float x) {
    constexpr float knee = 0.89f;
    const float magnitude = std::abs(x);
    if (magnitude <= knee) {
        return x;
    }
    constexpr float k = 1.0f - knee;
    return std::copysign(knee + k * std::tanh((magnitude - knee) / k), x);
}

void highPass(std::vector<float>& samples, double rate, double cutoff) {
    const double rc = 1 / (2 * std::numbers::pi * cutoff);
    const auto alpha = static_cast<float>(rc / (rc + 1 / rate));
    float previousIn = 0;
    float previousOut = 0;
    for (float& x : samples) {
        const float out = alpha * (previousOut + x - previousIn);
        previousIn = x;
        previousOut = out;
        x = out;
    }
}

void compress(Channels& channels, double rate, float thresholdDB, float ratio) {
    const std::vector<float> mono = mixDown(channels);
    const std::size_t window = blockLength(rate, 0.01);
    std::vector<float> gains;
    double envelope = 0;
    for (std::size_t at = 0; at < mono.size(); at += window) {
        const double level = rms(mono, at, std::min(at + window, mono.size()));
        envelope += (level > envelope ? 0.6 : 0.06) * (level - envelope);
        const double over =
            std::max(0.0, 20 * std::log10(std::max(envelope, 1e-6)) - double(thresholdDB));
        gains.push_back(static_cast<float>(std::pow(10.0, -(over - over / ratio) / 20)));
    }
    if (gains.empty()) {
        return;
    }
    for (std::vector<float>& channel : channels) {
        for (std::size_t j = 0; j < channel.size(); ++j) {
            channel[j] *= gains[std::min(j / window, gains.size() - 1)];
        }
    }
}

} // namespace kestrova::DSP
