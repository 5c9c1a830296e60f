/*
 * Measures and shapes the level of planar float audio: how far two channels differ, where speech
 * lies, how far music should drop under it, and filters, compression and limiting that change
 * samples in place. Speech finding and ducking share 50 ms blocks, so block lists and gain curves
 * line up only when made at the same rate. DuckLevels takes audio in pieces through add, needs
 * finish for the last partial block, and only then gives a curve, since its threshold depends on
 * the levels of the whole recording. The limiter builds on the oversampled peaks, which come from
 * a filter table built once.
 */
#include "DSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>

namespace kestrova::DSP {

namespace {

// From twice this many frames on, SideRatio skips frames: 1,000,000 frames give a step of 5, while
// 399,999 still give a step of 1.
constexpr std::size_t kSampledFrames = 200'000;
// 50 ms blocks before speech that count as speech.
constexpr std::size_t kLookAhead = 2;

// max(1, whole part of rate × seconds): the length of one analysis block.
std::size_t blockLength(double rate, double seconds) {
    // The fraction is dropped: 48000 × 0.05 gives 2400. The lower bound of 1 matters because
    // callers advance by this length and divide by it.
    const auto length = static_cast<std::size_t>(rate * seconds);
    return length < 2 ? 1 : length;
}

// Takes the half-open range from … to, which must lie within `samples`. An empty range gives 0
// instead of dividing by zero.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

} // namespace

std::size_t SideRatio::stepFor(std::size_t frames) {
    return frames < kSampledFrames ? 1 : frames / kSampledFrames;
}

// m_at counts the frames of all earlier calls, so the sampling grid runs on across pieces,
// whatever their sizes. With a step of 5 and 12 frames already seen, the start is 5 - 2 = 3, which
// is frame 15 overall.
void SideRatio::add(const std::vector<float>& left, const std::vector<float>& right,
                    std::size_t count) {
    // The first frame of this piece that falls on a step.
    std::size_t i = m_at % m_step == 0 ? 0 : m_step - m_at % m_step;
    for (; i < count; i += m_step) {
        m_level += std::abs(left[i]) + std::abs(right[i]);
        m_difference += std::abs(left[i] - right[i]);
    }
    // Advances by the whole piece, even when no frame of it fell on a step; otherwise the next
    // piece would start off the grid.
    m_at += count;
}

// Lies between 0 for identical channels and 1 when one of them is silent, as |l - r| cannot exceed
// |l| + |r|. Silence, or no frames at all, has no ratio.
std::optional<float> SideRatio::ratio() const {
    if (!(m_level > 0)) {
        return std::nullopt;
    }
    return m_difference / m_level;
}

std::optional<float> sideRatio(const std::vector<float>& left, const std::vector<float>& right) {
    // Frames beyond the shorter channel have no partner and are left out.
    const std::size_t frames = std::min(left.size(), right.size());
    SideRatio ratio(SideRatio::stepFor(frames));
    ratio.add(left, right, frames);
    return ratio.ratio();
}

bool isStereo(const Channels& channels) {
    if (channels.size() != 2 || channels[0].empty()) {
        return false;
    }
    const auto ratio = sideRatio(channels[0], channels[1]);
    // Two nearly equal channels count as mono: 0.5 against 0.49 gives 0.01 / 0.99, just over the
    // limit, so it is still stereo. Silence has no ratio and is not stereo either.
    return ratio && *ratio >= 0.01f;
}

namespace {

// The level rule's threshold: 0.18 × the 90th percentile of the block levels.
double speechThreshold(std::vector<double> levels) {
    if (levels.empty()) {
        return 0;
    }
    std::sort(levels.begin(), levels.end());
    // Of 101 sorted levels this reads index 90. A percentile, unlike the maximum, is not lifted by
    // a few very loud blocks. The list comes in by value because sorting would destroy the
    // caller's time order.
    return 0.18 * levels[static_cast<std::size_t>(static_cast<double>(levels.size() - 1) * 0.9)];
}

// Each 50 ms block's RMS over all channels.
std::vector<double> blockLevels(const Channels& channels, std::size_t block) {
    std::vector<double> levels;
    if (channels.empty()) {
        return levels;
    }
    const std::size_t n = channels[0].size();
    // The last block may be short; rms divides by its real length, so it is not made quieter. The
    // first channel sets the length, so the others must be at least as long.
    for (std::size_t at = 0; at < n; at += block) {
        double sum = 0;
        for (const std::vector<float>& channel : channels) {
            const double level = rms(channel, at, std::min(at + block, n));
            sum += level * level;
        }
        levels.push_back(std::sqrt(sum / static_cast<double>(channels.size())));
    }
    return levels;
}

} // namespace

// Works in two passes. The first marks blocks where the voice part is loud enough both in itself
// and against the music leaking into it; the second measures the voice again after withoutLeak has
// used those marks, and decides on level alone.
std::vector<bool> speechBlocks(const Separation& parts, double rate) {
    const std::size_t block = blockLength(rate, 0.05);
    const std::vector<double> voice = blockLevels(parts.voice, block);
    const std::vector<double> music = blockLevels(parts.rest, block);
    const double threshold = speechThreshold(voice);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < voice.size() && i < music.size(); ++i) {
        // Near-silent music would give huge or infinite ratios that say nothing about leakage.
        if (music[i] > 1e-5) {
            ratios.push_back(voice[i] / music[i]);
        }
    }
    // The 10th percentile of voice to music stands for blocks where the voice part holds little
    // but leaked music. Without usable ratios it stays 0, and the level rule decides alone.
    double leak = 0;
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        leak = std::min(
            1.0, ratios[static_cast<std::size_t>(static_cast<double>(ratios.size() - 1) * 0.1)]);
    }
    std::vector<bool> first(voice.size(), false);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        const double under = i < music.size() ? music[i] : 0;
        // With a leak of 0.1 and music at 0.2, the voice must exceed 0.04 as well as the
        // threshold.
        first[i] = voice[i] > threshold && voice[i] > 2 * leak * under;
    }
    // A second look at the voice part with the leak, learnt per frequency where the first
    // look heard no speech, taken off: loud notes that fooled the overall ratio fall away.
    const std::vector<double> cleaned = blockLevels(withoutLeak(parts, rate, first).voice, block);
    // Taken afresh, because removing the leak changes the levels the percentile is drawn from.
    const double cleanThreshold = speechThreshold(cleaned);
    std::vector<bool> speech(cleaned.size(), false);
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        if (cleaned[i] > cleanThreshold) {
            // The blocks just before count too, so the music is down when the first word
            // starts rather than falling under it.
            for (std::size_t k = i >= kLookAhead ? i - kLookAhead : 0; k <= i; ++k) {
                // Block 10 marks 8, 9 and 10. Near the start the range begins at 0, as the
                // unsigned subtraction would wrap round.
                speech[k] = true;
            }
        }
    }
    return speech;
}

DuckLevels::DuckLevels(double rate) : m_block(blockLength(rate, 0.05)) {}

// Sum and fill count outlive the call, so a block may span several pieces and the levels do not
// depend on how the audio was cut. `voice` needs at least one channel when `count` is not 0.
void DuckLevels::add(const Channels& voice, std::size_t count) {
    const float scale = voice.size() > 1 ? 1.0f / static_cast<float>(voice.size()) : 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        // The mono mix as mixDown makes it.
        float x = voice[0][i];
        if (voice.size() > 1) {
            for (std::size_t c = 1; c < voice.size(); ++c) {
                x += voice[c][i];
            }
            x *= scale;
        }
        m_sum += static_cast<double>(x) * x;
        if (++m_filled == m_block) {
            m_levels.push_back(std::sqrt(m_sum / static_cast<double>(m_block)));
            m_sum = 0;
            m_filled = 0;
        }
    }
}

// Closes a partial block, dividing by the samples it really holds. Without this call the tail gets
// no level, and the curve returns to 1 there. A second call adds nothing.
void DuckLevels::finish() {
    if (m_filled > 0) {
        m_levels.push_back(std::sqrt(m_sum / static_cast<double>(m_filled)));
        m_sum = 0;
        m_filled = 0;
    }
}

// Leaves the levels unchanged, so several curves with different duck levels can be drawn from one
// measurement.
DuckLevels::Curve DuckLevels::curve(float level) const {
    const double threshold = speechThreshold(m_levels);
    std::vector<bool> speech;
    speech.reserve(m_levels.size());
    for (const double blockLevel : m_levels) {
        speech.push_back(blockLevel > threshold);
    }
    return make(speech, m_block, level);
}

// `rate` must be the one the speech blocks were found at, or the curve drifts against the audio.
DuckLevels::Curve DuckLevels::forSpeech(const std::vector<bool>& speech, double rate, float level) {
    return make(speech, blockLength(rate, 0.05), level);
}

// Each block moves the gain part of the way to its target. With a level of 0.2, speech takes it
// from 1 to 0.6, 0.4 and 0.3; from 0.2 the first step back up reaches 0.264.
DuckLevels::Curve DuckLevels::make(const std::vector<bool>& speech, std::size_t block,
                                   float level) {
    Curve curve;
    curve.m_block = block;
    curve.m_gains.reserve(speech.size());
    float gain = 1;
    int hold = 0;
    for (const bool speaking : speech) {
        float target = level;
        if (speaking) {
            // The count keeps the music down through short pauses: seven silent blocks (350 ms)
            // still aim at `level`, and the eighth starts the rise.
            hold = 8;
        } else if (hold <= 1) {
            hold = 0;
            target = 1;
        } else {
            --hold;
        }
        // Down quickly when speech starts, back up slowly in the pauses.
        gain += (gain > target ? 0.5f : 0.08f) * (target - gain);
        curve.m_gains.push_back(gain);
    }
    return curve;
}

// Interpolates between block gains to avoid steps. With blocks of 2400, sample 3600 is halfway
// from gain 1 to gain 2. The last block holds its gain, and beyond it the gain is 1.
float DuckLevels::Curve::at(std::size_t sample) const {
    const std::size_t i = sample / m_block;
    if (i >= m_gains.size()) {
        return 1.0f;
    }
    const float from = m_gains[i];
    const float to = i + 1 < m_gains.size() ? m_gains[i + 1] : from;
    const std::size_t p = sample - i * m_block;
    return from + static_cast<float>(p) * (to - from) / static_cast<float>(m_block);
}

std::vector<float> duckGain(const Channels& voice, double rate, float level) {
    const std::size_t length = voice.empty() ? 0 : voice[0].size();
    DuckLevels levels(rate);
    if (length > 0) {
        levels.add(voice, length);
    }
    levels.finish();
    const DuckLevels::Curve curve = levels.curve(level);
    std::vector<float> gains(length);
    for (std::size_t i = 0; i < length; ++i) {
        gains[i] = curve.at(i);
    }
    return gains;
}

std::vector<float> duckGain(const std::vector<bool>& speech, double rate, std::size_t length,
                            float level) {
    const DuckLevels::Curve curve = DuckLevels::forSpeech(speech, rate, level);
    std::vector<float> gains(length);
    for (std::size_t i = 0; i < length; ++i) {
        gains[i] = curve.at(i);
    }
    return gains;
}

// Samples up to the knee pass unchanged. Above it the curve starts with slope 1, so there is no
// corner, and approaches 1: an input of 1.0 gives about 0.974.
float softClip(float x) {
    constexpr float knee = 0.89f;
    const float magnitude = std::abs(x);
    if (magnitude <= knee) {
        return x;
    }
    constexpr float k = 1.0f - knee;
    return std::copysign(knee + k * std::tanh((magnitude - knee) / k), x);
}

// A first-order filter whose state starts at zero on each call, so a channel has to be passed
// whole. A constant input fades to nothing, since only changes of input feed the output.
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
        // The envelope rises by 0.6 of the difference per 10 ms window but falls by only 0.06, so
        // the gain recovers slowly after a loud passage.
        envelope += (level > envelope ? 0.6 : 0.06) * (level - envelope);
        const double over =
            std::max(0.0, 20 * std::log10(std::max(envelope, 1e-6)) - double(thresholdDB));
        // With a ratio of 4, a level 12 dB over the threshold should end 3 dB over, so 9 dB come
        // off: a gain of about 0.355. One gain for all channels keeps their balance.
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

namespace {

// The three in-between phases of a 4× oversampling filter: Blackman-windowed sinc, taps
// at offsets −7 … 8 around the sample.
constexpr int kTapsBefore = 7;
constexpr int kTaps = 16;
using Phase = std::array<float, kTaps>;

// Phase p gives the point p/4 of a sample after the current one. The offset x is never 0, as p/4
// is never whole, so the sinc needs no special case.
const std::array<Phase, 3>& phases() {
    static const std::array<Phase, 3> filters = [] {
        std::array<Phase, 3> made{};
        for (int p = 1; p <= 3; ++p) {
            for (int k = 0; k < kTaps; ++k) {
                const double x = (k - kTapsBefore) - p / 4.0; // sample offset from the point
                const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                const double w = (x + kTaps / 2.0) / kTaps; // 0 … 1 across the window
                const double blackman = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * w) +
                                        0.08 * std::cos(4 * std::numbers::pi * w);
                made[size_t(p - 1)][size_t(k)] = float(sinc * blackman);
            }
        }
        return made;
    }();
    return filters;
}

// The most an in-between point can exceed its neighbourhood's largest sample by.
float reach() {
    float most = 1;
    for (const Phase& phase : phases()) {
        float sum = 0;
        for (const float tap : phase) {
            sum += std::abs(tap);
        }
        most = std::max(most, sum);
    }
    return most;
}

} // namespace

// Each entry covers a sample and the three points after it, at the loudest channel. Where a block
// cannot reach `floor`, only the plain sample magnitudes are stored, so entries below `floor` may
// be too low.
std::vector<float> truePeaks(const Channels& channels, float floor) {
    const std::size_t length = channels.empty() ? 0 : channels[0].size();
    std::vector<float> peaks(length, 0.0f);
    const auto& filters = phases();
    const float gain = reach();
    constexpr std::size_t block = 64;
    for (const std::vector<float>& x : channels) {
        for (std::size_t start = 0; start < length; start += block) {
            const std::size_t end = std::min(start + block, length);
            // Every tap any point of this block can use.
            const std::size_t from = start >= kTapsBefore ? start - kTapsBefore : 0;
            // The block's last point, end - 1, reads as far as sample end + 7.
            const std::size_t to = std::min(length, end + kTaps - kTapsBefore);
            float loudest = 0;
            for (std::size_t i = from; i < to; ++i) {
                loudest = std::max(loudest, std::abs(x[i]));
            }
            const bool mayReach = loudest * gain >= floor;
            for (std::size_t i = start; i < end; ++i) {
                float peak = std::abs(x[i]);
                if (mayReach) {
                    for (const Phase& phase : filters) {
                        float sum = 0;
                        for (int k = 0; k < kTaps; ++k) {
                            const auto at = std::ptrdiff_t(i) + k - kTapsBefore;
                            // Taps outside the audio count as silence.
                            if (at >= 0 && at < std::ptrdiff_t(length)) {
                                sum += phase[size_t(k)] * x[size_t(at)];
                            }
                        }
                        peak = std::max(peak, std::abs(sum));
                    }
                }
                peaks[i] = std::max(peaks[i], peak);
            }
        }
    }
    return peaks;
}

float truePeak(const Channels& channels) {
    const std::vector<float> peaks = truePeaks(channels);
    return peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
}

void limitTruePeak(Channels& channels, double rate, double ceilingDB) {
    const auto ceiling = static_cast<float>(std::pow(10.0, ceilingDB / 20));
    // The ceiling serves as floor because exact peaks matter only above it.
    const std::vector<float> peaks = truePeaks(channels, ceiling);
    const std::size_t length = peaks.size();
    if (length == 0 ||
        std::none_of(peaks.begin(), peaks.end(), [ceiling](float p) { return p > ceiling; })) {
        return;
    }
    // 72 samples at 48 kHz; at least 1, as it divides the sum below.
    const std::size_t ahead = std::max<std::size_t>(1, std::size_t(std::lround(rate * 0.0015)));
    // The gain each point needs; the least of it over the next `ahead` points, so the gain is
    // down before a peak arrives; then averaged over the last `ahead` points, which never
    // rises above what any of them needs.
    std::vector<float> least(length);
    std::deque<std::size_t> window; // indices of rising needs, front the least
    const auto need = [&](std::size_t i) { return peaks[i] > ceiling ? ceiling / peaks[i] : 1.0f; };
    // Runs backwards so that the window holds points i … i + ahead - 1. Dropping needs no smaller
    // than the new one keeps the least in front, and at most one index expires per step.
    for (std::size_t i = length; i-- > 0;) {
        while (!window.empty() && need(window.back()) >= need(i)) {
            window.pop_back();
        }
        window.push_back(i);
        if (window.front() >= i + ahead) {
            window.pop_front();
        }
        least[i] = need(window.front());
    }
    const double recovery = 1 - std::exp(-1 / (0.05 * rate));
    double sum = double(ahead); // before the start, nothing is needed
    double gain = 1;
    std::vector<float> gains(length);
    for (std::size_t i = 0; i < length; ++i) {
        // With `ahead` 4 and a need of 0.5 at point 100, `least` is 0.5 from 97 on and the average
        // goes 0.875, 0.75, 0.625, 0.5, arriving exactly at the peak.
        sum += least[i] - (i >= ahead ? least[i - ahead] : 1.0f);
        const double average = sum / double(ahead);
        // Drops follow the average at once; rises close the gap with a 50 ms time constant and
        // never pass the average, so the ceiling still holds.
        gain = average < gain ? average : gain + (average - gain) * recovery;
        gains[i] = static_cast<float>(gain);
    }
    for (std::vector<float>& x : channels) {
        for (std::size_t i = 0; i < x.size() && i < length; ++i) {
            x[i] *= gains[i];
        }
    }
}

} // namespace kestrova::DSP
