/*
 * Cuts audio into overlapping windowed frames, transforms them with FFTW and rebuilds audio by
 * overlap-add after a callback has changed the spectra. process feeds whole channels piece by
 * piece to a Stream; its Framer buffers the input and emits each frame once complete, and
 * synthesize transforms, modifies, inverts and sums it. All transforms of one object share the two
 * buffers in Plans, so they must not overlap in time. Stream and Framer keep a reference to their
 * STFT, which must outlive them, and finish must follow the last push or the tail is lost.
 */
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
    // Being static, the one mutex is shared by every STFT object in the process.
    static std::mutex lock;
    return lock;
}

} // namespace

void copyPiece(const Channels& from, std::size_t at, std::size_t count, Channels& piece) {
    piece.resize(from.size());
    for (std::size_t c = 0; c < from.size(); ++c) {
        // Zeros first, so a reused piece keeps nothing old. With 150 samples, at 100 and count
        // 100, 50 are copied and 50 stay silent. The size check below also keeps the unsigned
        // subtraction from wrapping.
        piece[c].assign(count, 0.0f);
        if (from[c].size() > at) {
            std::copy_n(from[c].begin() + static_cast<std::ptrdiff_t>(at),
                        std::min(count, from[c].size() - at), piece[c].begin());
        }
    }
}

// The plans are bound to these two buffers' addresses, so the buffers must stay in place until the
// plans are destroyed.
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
        // Dividing by n rather than n - 1 makes Hann windows a quarter frame apart sum to exactly
        // 2. The root is applied once before the transform and once after, which together gives
        // the full Hann.
        const double hann = 0.5 * (1 - std::cos(2 * std::numbers::pi * i / m_n));
        m_window[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(hann));
    }
    m_plans->time = fftwf_alloc_real(static_cast<std::size_t>(m_n));
    // One entry more than m_bins, for the term at rate/2.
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
    // m_scale is still 1 here, so y is the raw round trip. FFTW returns n times the input, so the
    // factor comes out near 1/n, about 1/2048 for the default size.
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
        // Destroying plans touches the planner's global state too, hence the same lock.
        std::lock_guard guard(planLock());
        fftwf_destroy_plan(m_plans->forward);
        fftwf_destroy_plan(m_plans->inverse);
    }
    fftwf_free(m_plans->time);
    fftwf_free(m_plans->freq);
    delete m_plans;
}

// With n 2048 and hop 512, 1000 samples give 3048 / 512 + 1 = 6 frames; frame 5 starts at sample
// 512 and is the last to reach any input.
std::size_t STFT::frameCount(std::size_t count) const noexcept {
    const std::size_t hop = static_cast<std::size_t>(m_hop);
    return std::max<std::size_t>(1, (count + static_cast<std::size_t>(m_n)) / hop + 1);
}

std::vector<float> STFT::frame(const std::vector<float>& samples, std::size_t index) const {
    std::vector<float> out(static_cast<std::size_t>(m_n), 0.0f);
    // Signed, because early frames start before the sound: frame 0 covers -n to -1 and is all
    // zeros.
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
    // For real input both of these terms have no imaginary part, so sharing an entry loses
    // nothing.
    im[0] = freq[m_bins][0];
    for (int k = 1; k < m_bins; ++k) {
        re[static_cast<std::size_t>(k)] = freq[k][0];
        im[static_cast<std::size_t>(k)] = freq[k][1];
    }
}

void STFT::inverseInto(const float* re, const float* im, float* out) {
    // The whole spectrum is written anew on each call, since FFTW's complex-to-real transform may
    // overwrite its input.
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
        // Entry 0 mixes the DC and rate/2 terms into one magnitude because of the packing.
        out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    }
    return out;
}

STFT::Framer::Framer(const STFT& stft, std::size_t channels)
    : m_stft(stft), m_input(channels),
      m_windowed(channels, std::vector<float>(static_cast<std::size_t>(stft.n()), 0.0f)) {}

void STFT::Framer::push(const Channels& planar, std::size_t count, const OnFrame& onFrame) {
    for (std::size_t c = 0; c < m_input.size(); ++c) {
        m_input[c].insert(m_input[c].end(), planar[c].begin(),
                          planar[c].begin() + static_cast<std::ptrdiff_t>(count));
    }
    m_received += count;
    advance(m_received, onFrame);
}

void STFT::Framer::finish(const OnFrame& onFrame) {
    advance(SIZE_MAX, onFrame);
}

// Frame j covers samples j·hop − n … j·hop − 1; it is made once sample j·hop − 1 has arrived,
// or, once the input is over (`limit` SIZE_MAX), for every frame up to frameCount.
void STFT::Framer::advance(std::size_t limit, const OnFrame& onFrame) {
    const std::size_t n = static_cast<std::size_t>(m_stft.n());
    const std::size_t hop = static_cast<std::size_t>(m_stft.hop());
    const std::vector<float>& window = m_stft.window();
    const bool over = limit == SIZE_MAX;
    const std::size_t last = over ? m_stft.frameCount(m_received) : SIZE_MAX;
    // With hop 512 and 1000 samples received, frames 0 and 1 go out at once; frame 2 needs sample
    // 1023 and waits. finish then emits frames 2 to 5, with zeros past the end.
    while (over ? m_next < last : m_next * hop <= limit) {
        const auto first =
            static_cast<std::ptrdiff_t>(m_next * hop) - static_cast<std::ptrdiff_t>(n);
        for (std::size_t c = 0; c < m_input.size(); ++c) {
            const std::vector<float>& input = m_input[c];
            std::vector<float>& out = m_windowed[c];
            for (std::size_t i = 0; i < n; ++i) {
                const std::ptrdiff_t s = first + static_cast<std::ptrdiff_t>(i);
                // The input vector begins at sample m_start, so absolute positions are shifted by
                // it. The trimming below keeps everything from the next frame's first sample on,
                // so the index can't fall below 0.
                out[i] = s >= 0 && static_cast<std::size_t>(s) < m_received
                             ? input[static_cast<std::size_t>(s) - m_start] * window[i]
                             : 0.0f;
            }
        }
        onFrame(m_next, m_windowed);
        ++m_next;
    }
    // Samples before the next frame's first are needed no more: dropped once per piece, so
    // a long piece is never moved frame after frame.
    const auto keep = static_cast<std::ptrdiff_t>(m_next * hop) - static_cast<std::ptrdiff_t>(n);
    if (keep > static_cast<std::ptrdiff_t>(m_start)) {
        // After finish the next frame may start past the input: for those 1000 samples it is frame
        // 6, starting at 1024, so the minimum stops the erase at the end.
        const std::size_t drop = std::min(static_cast<std::size_t>(keep), m_received) - m_start;
        for (std::vector<float>& input : m_input) {
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        m_start += drop;
    }
}

STFT::Stream::Stream(STFT& stft, std::size_t channels, Modify modify)
    : m_stft(stft), m_modify(std::move(modify)), m_framer(stft, channels),
      m_sum(channels, std::vector<float>(static_cast<std::size_t>(stft.n()), 0.0f)),
      m_re(channels, std::vector<float>(static_cast<std::size_t>(stft.bins()), 0.0f)),
      m_im(channels, std::vector<float>(static_cast<std::size_t>(stft.bins()), 0.0f)),
      m_y(static_cast<std::size_t>(stft.n())) {}

void STFT::Stream::push(const Channels& planar, std::size_t count, Channels& out) {
    // Only the channel count is set; samples already in out stay, and new ones are appended.
    out.resize(m_sum.size());
    m_framer.push(planar, count, [&](std::size_t frame, const Channels& windowed) {
        synthesize(frame, windowed, out);
    });
}

void STFT::Stream::finish(Channels& out) {
    out.resize(m_sum.size());
    // Must be set before the last frames run, so that synthesize cuts the output at the input's
    // length.
    m_limit = m_framer.received();
    m_framer.finish(
        [&](std::size_t frame, const Channels& windowed) { synthesize(frame, windowed, out); });
}

// Adds the frame's resynthesis and hands out the hop samples no later frame reaches.
void STFT::Stream::synthesize(std::size_t frame, const Channels& windowed, Channels& out) {
    const std::size_t n = static_cast<std::size_t>(m_stft.n());
    const std::size_t hop = static_cast<std::size_t>(m_stft.hop());
    const std::vector<float>& window = m_stft.window();
    for (std::size_t c = 0; c < windowed.size(); ++c) {
        m_stft.forward(windowed[c].data(), m_re[c], m_im[c]);
    }
    // Runs after every channel is transformed, so the callback can compare channels and change
    // them together.
    m_modify(frame, m_re, m_im);
    const auto first = static_cast<std::ptrdiff_t>(frame * hop) - static_cast<std::ptrdiff_t>(n);
    for (std::size_t c = 0; c < m_sum.size(); ++c) {
        m_stft.inverseInto(m_re[c].data(), m_im[c].data(), m_y.data());
        std::vector<float>& sum = m_sum[c];
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] += m_y[i] * window[i];
        }
        for (std::size_t i = 0; i < hop; ++i) {
            const std::ptrdiff_t s = first + static_cast<std::ptrdiff_t>(i);
            // The first four frames only fill the sum, as their first hop lies before sample 0;
            // output starts with frame 4.
            if (s >= 0 && static_cast<std::size_t>(s) < m_limit) {
                // Each sample has gathered four Hann weights that sum to 2, for example 0 + 0.5 +
                // 1 + 0.5, so half restores the level.
                out[c].push_back(sum[i] * 0.5f);
            }
        }
        // Shifts the sum by one hop, so its start lines up with the next frame; the freed end must
        // be zero before that frame is added.
        std::copy(sum.begin() + static_cast<std::ptrdiff_t>(hop), sum.end(), sum.begin());
        std::fill(sum.end() - static_cast<std::ptrdiff_t>(hop), sum.end(), 0.0f);
    }
}

Channels STFT::process(const Channels& channels, const ProgressFunction& progress,
                       const Modify& modify) {
    // The first channel sets the length: longer channels are cut and shorter ones padded by
    // copyPiece. With no samples, the loop is skipped and finish appends nothing.
    const std::size_t count = channels.empty() ? 0 : channels[0].size();
    const std::size_t frames = frameCount(count);
    const std::size_t piece = 200 * static_cast<std::size_t>(m_hop);
    Stream stream(*this, channels.size(), modify);
    Channels result(channels.size());
    for (std::vector<float>& channel : result) {
        channel.reserve(count);
    }
    Channels part;
    for (std::size_t at = 0; at < count; at += piece) {
        const std::size_t n = std::min(piece, count - at);
        copyPiece(channels, at, n, part);
        if (progress) {
            // Every 200 frames, as the frame at the piece's start.
            progress(static_cast<double>(at / static_cast<std::size_t>(m_hop)) /
                     static_cast<double>(frames));
        }
        stream.push(part, n, result);
    }
    stream.finish(result);
    return result;
}

} // namespace kestrova
