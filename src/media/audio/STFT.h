#pragma once
// Short-time Fourier transform over sqrt-Hann windowed frames at 75 % overlap, with an
// overlap-add resynthesis that gives the input back unchanged when the spectra are left
// alone (to single-precision rounding, first and last samples included).
//
// Frame j covers samples j·hop − n … j·hop − 1 (zeros outside the signal), so every sample
// lies in exactly four frames. One frame's spectrum is `bins` = n/2 real and imaginary
// parts; entry k (k ≥ 1) is the value at k·rate/n Hz, entry 0 is packed: its real part is
// the DC term and its imaginary part the term at rate/2. Only ratios between values carry
// meaning; `scale` makes inverse(forward(x)) = x whatever the transform's convention.
//
// One object per run, used by one thread; the FFTW plans are made under a process-wide
// lock (planning is not thread-safe) and released with the object.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova {

using Channels = std::vector<std::vector<float>>;
// An optional progress callback taking a fraction 0 … 1.
using ProgressFunction = std::function<void(double)>;

// Samples [at, at + count) of every channel of `from` into `piece` (resized to match); a
// shorter channel reads as silence past its end.
void copyPiece(const Channels& from, std::size_t at, std::size_t count, Channels& piece);

class STFT {
public:
    // `size` must be even and at least 8; the system uses 2048 and 4096.
    explicit STFT(int size = 2048);
    ~STFT();
    STFT(const STFT&) = delete;
    STFT& operator=(const STFT&) = delete;

    int n() const noexcept { return m_n; }
    int hop() const noexcept { return m_hop; }
    int bins() const noexcept { return m_bins; }
    float scale() const noexcept { return m_scale; }
    const std::vector<float>& window() const noexcept { return m_window; }

    // max(1, (count + n) / hop + 1).
    std::size_t frameCount(std::size_t count) const noexcept;
    // The n windowed samples of frame `index`.
    std::vector<float> frame(const std::vector<float>& samples, std::size_t index) const;
    // Writes the spectrum of the first n samples of `frame` into the first `bins` entries of
    // `re` and `im`, which must hold at least `bins` values each.
    void forward(const float* frame, std::vector<float>& re, std::vector<float>& im);
    // n samples: the inverse transform of the first `bins` entries, times `scale`.
    std::vector<float> inverse(const std::vector<float>& re, const std::vector<float>& im);
    // `bins` values √(re² + im²).
    std::vector<float> magnitudes(const std::vector<float>& re, const std::vector<float>& im) const;

    // Called once per frame with the spectra of all channels, which it may change in place.
    using Modify = std::function<void(std::size_t frame, Channels& re, Channels& im)>;
    // Analysis, modification and resynthesis of all channels. Every output channel has the
    // first input channel's length. Progress every 200 frames (never 1).
    Channels process(const Channels& channels, const ProgressFunction& progress,
                     const Modify& modify);

    // The frames of sound that arrives in pieces: push() takes the next `count` samples of
    // every channel and calls `onFrame(j, frames)` for each frame j whose samples have all
    // arrived, with the n windowed samples of every channel; finish() calls it for the frames
    // left, up to frameCount(all samples). Holds about n samples per channel.
    class Framer {
    public:
        using OnFrame = std::function<void(std::size_t frame, const Channels& windowed)>;
        Framer(const STFT& stft, std::size_t channels);
        void push(const Channels& planar, std::size_t count, const OnFrame& onFrame);
        void finish(const OnFrame& onFrame);
        std::size_t received() const noexcept { return m_received; }
        std::size_t next() const noexcept { return m_next; } // the next frame's index

    private:
        void advance(std::size_t limit, const OnFrame& onFrame);

        const STFT& m_stft;
        Channels m_input; // samples m_start … m_received − 1
        std::size_t m_start = 0;
        std::size_t m_received = 0;
        std::size_t m_next = 0;
        Channels m_windowed;
    };

    // process() for sound that arrives in pieces, with the same output values: push() takes
    // the next `count` samples of every channel and appends to `out` (one vector per channel)
    // the output samples that are complete, which trail the input by at most n samples;
    // finish() appends the rest, so the output has the input's length. Holds about 2n
    // samples per channel whatever the length.
    class Stream {
    public:
        Stream(STFT& stft, std::size_t channels, Modify modify);
        void push(const Channels& planar, std::size_t count, Channels& out);
        void finish(Channels& out);
        std::size_t frames() const noexcept { return m_framer.next(); } // done so far

    private:
        void synthesize(std::size_t frame, const Channels& windowed, Channels& out);

        STFT& m_stft;
        Modify m_modify;
        Framer m_framer;
        Channels m_sum; // the overlap-add of output samples frame·hop − n …, n per channel
        Channels m_re;
        Channels m_im;
        std::vector<float> m_y;
        std::size_t m_limit = SIZE_MAX; // the input's length once finished
    };

private:
    void inverseInto(const float* re, const float* im, float* out);

    int m_n;
    int m_hop;
    int m_bins;
    std::vector<float> m_window;
    float m_scale = 1;
    struct Plans;
    Plans* m_plans;
};

} // namespace kestrova
