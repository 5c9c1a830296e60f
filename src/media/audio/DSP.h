#pragma once
// Signal processing over channel samples (an array of channels, each of 32-bit floats of
// one length, full scale −1 … 1, with the rate in Hz beside it). Everything runs
// synchronously on the caller's thread and keeps no state between calls; progress is an
// optional plain function taking a fraction, which callers wrap around their Reporter.

#include "STFT.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::DSP {

// ---- Noise, hum and voice/music separation ---------------------------------------------

enum class Strength { light, medium, strong, studio };

namespace Strengths {
inline constexpr std::array<Strength, 4> allCases{Strength::light, Strength::medium,
                                                  Strength::strong, Strength::studio};
std::string_view rawValue(Strength strength); // its title: "Light", "Voice" …
std::optional<Strength> fromRawValue(std::string_view raw);
float overSubtract(Strength strength); // times the noise profile taken off each bin
float floor(Strength strength);        // the smallest gain a bin keeps
} // namespace Strengths

// Spectral subtraction against a noise profile from the quietest frames of the mono mix;
// one gain per bin and frame, applied alike to all channels. Same length as the input.
Channels denoise(const Channels& channels, double rate, Strength strength,
                 const ProgressFunction& progress = {});

// denoise() for sound too long to hold, over three passes of the same samples in pieces of
// any size: every piece through measure() then endMeasure(), again through profile() then
// endProfile(), and a third time through process() then finish(), which give denoise()'s
// output in order. Holds one value per 512 samples besides a few frames.
class Denoiser {
public:
    Denoiser(double rate, std::size_t channels, Strength strength);
    void measure(const Channels& planar, std::size_t count);
    void endMeasure();
    void profile(const Channels& planar, std::size_t count);
    void endProfile();
    void process(const Channels& planar, std::size_t count, Channels& out);
    void finish(Channels& out);

private:
    void gains(Channels& reals, Channels& imags);

    double m_rate;
    std::size_t m_channels;
    Strength m_strength;
    STFT m_stft{2048};
    std::optional<STFT::Framer> m_framer;
    std::optional<STFT::Stream> m_stream;
    std::vector<double> m_energy; // of each frame of the mono mix
    std::vector<bool> m_quietest; // the frames the profile is taken from
    std::vector<float> m_noise;   // the profile: mean magnitude per bin
    std::size_t m_kept = 0;
    std::vector<float> m_memory; // each bin's last gain
    std::vector<float> m_raw;
    std::vector<float> m_re;
    std::vector<float> m_im;
    Channels m_mono{1}; // the framer's one channel
};

// Finds mains hum near 50 or 60 Hz in the middle 8 s and, when it is clearly there,
// notches its harmonics over the whole length of every channel. Returns the fundamental
// in Hz when hum was removed; otherwise none and the channels are untouched.
std::optional<double> removeHum(Channels& channels, double rate);

// The hum removeHum finds: its fundamental and the harmonics it notches.
struct Hum {
    double fundamental = 0;
    std::vector<double> notches; // Hz
};
// Where removeHum looks in `count` samples: the first sample and the length (0: too short).
std::pair<std::size_t, std::size_t> humWindow(std::size_t count, double rate);
// The hum in `window`, the mono mix over humWindow; none when it is not clearly there.
std::optional<Hum> findHum(const std::vector<float>& window, double rate);

// The notches of a Hum over sound in pieces, each channel's filter state carried on.
class HumFilter {
public:
    HumFilter(const Hum& hum, double rate, std::size_t channels);
    void apply(Channels& planar, std::size_t count);

private:
    struct Notch {
        float b0, b1, b2, a1, a2;
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::vector<std::vector<Notch>> m_notches; // per channel, in order
};

// Goertzel power of `freq` over samples start … min(start + limit, count) − 1.
double tonePower(const std::vector<float>& samples, double rate, double freq, std::size_t start,
                 std::size_t limit);

struct Separation {
    Channels voice; // what sits in the centre of the stereo image, two channels
    Channels rest;  // the input minus the voice
    // The share of the music's power still in the voice part, as withoutLeak estimates it
    // (0 elsewhere): music in the voice's own bins stays with the voice.
    double musicInVoice = 0;
};

// Splits the first two channels by how much they agree, bin by bin. Throws KestrovaError
// for fewer than two channels.
Separation separate(const Channels& channels, double rate, float strength = 2.0f,
                    const ProgressFunction& progress = {});

// separate() for two channels in pieces of any size: push() and finish() append to `out`
// the parts of the samples that are complete, in order, with separate()'s values.
class Separator {
public:
    Separator(double rate, float strength);
    void push(const Channels& planar, std::size_t count, Separation& out);
    void finish(Separation& out);

private:
    void split(Channels& voice, Separation& out);

    STFT m_stft{4096};
    std::optional<STFT::Stream> m_stream;
    Channels m_waiting; // the input not yet matched by a voice sample
    Channels m_voice;
};

// The average of the channels (one channel is returned as it is; none gives an empty one).
std::vector<float> mixDown(const Channels& channels);
// The element-wise sum (not the average) of at least one equally long array.
std::vector<float> mixDownSpectrum(const Channels& arrays);

// ---- Speech regions and loudness --------------------------------------------------------

struct TimeRange {
    double lower; // seconds
    double upper;
    bool operator==(const TimeRange&) const = default;
};

// Where someone speaks in a mono recording: 30 ms levels against a threshold that adapts
// to the recording. Sorted, never overlapping or touching.
std::vector<TimeRange> speechRanges(const std::vector<float>& samples, double rate, double minPause,
                                    double padding = 0.12);

// Streaming integrated loudness after ITU-R BS.1770: K-weighting computed for the actual
// rate, 400 ms blocks every 100 ms, absolute (−70 LUFS) and relative (−10 LU) gates, every
// channel with weight 1. Memory: two filter sections per channel and one value per 100 ms.
class LoudnessMeter {
public:
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double z1 = 0, z2 = 0;
    };

    LoudnessMeter(double rate, int channels);
    // `data` holds `channels` pointers to `frames` samples each. Channels beyond the meter's
    // are ignored; a partly filled 100 ms step carries over to the next call.
    void feed(const float* const* data, int channels, std::size_t frames);
    // LUFS, or none with fewer than four steps or when no block passes the gates.
    std::optional<double> integrated() const;

private:
    std::vector<std::array<Biquad, 2>> m_filters;
    std::size_t m_step;
    std::size_t m_count = 0;
    double m_energy = 0;
    std::vector<double> m_steps;
};

// The meter's answer for sound in memory (measured over the shortest channel's length).
std::optional<double> integratedLoudness(const Channels& channels, double rate);

// Scales so the largest sample reaches `target`, by at most ×8; a peak ≤ 1e-6 is left alone.
void peakNormalize(Channels& channels, float target = 0.95f);

// ---- Stereo image, ducking and voice dynamics --------------------------------------------

// The side ratio of sideRatio() gathered over sound in pieces, at every step-th frame.
class SideRatio {
public:
    explicit SideRatio(std::size_t step) : m_step(step < 1 ? 1 : step) {}
    // The step sideRatio takes for `frames` frames.
    static std::size_t stepFor(std::size_t frames);
    void add(const std::vector<float>& left, const std::vector<float>& right, std::size_t count);
    std::optional<float> ratio() const;

private:
    std::size_t m_step;
    std::size_t m_at = 0; // frames seen
    float m_level = 0;
    float m_difference = 0;
};

// Σ|left − right| ÷ Σ(|left| + |right|) over every step-th frame of two equally long
// channels (step 1 below 200,000 frames, else frames ÷ 200,000), summed in single precision;
// none when the summed level is 0.
std::optional<float> sideRatio(const std::vector<float>& left, const std::vector<float>& right);

// Whether sound really is stereo: exactly two channels, the first not empty, and a side
// ratio of at least 1 %. Mono saved as two channels is not, and neither is silence.
bool isStereo(const Channels& channels);

// The factor for music under `voice`, one per sample of its mono mix: 50 ms blocks louder
// than 0.18 × their 90th percentile count as speech; the gain falls halfway to `level` per
// block under speech, holds for 7 blocks after it and climbs back 8 % of the way per block.
std::vector<float> duckGain(const Channels& voice, double rate, float level);

// Which 50 ms blocks of a separation hold speech. A first look takes the blocks whose voice
// part passes the level rule of duckGain and is at least twice (6 dB over) the music that
// leaks into it: the music part's level times the voice-to-music ratio of the quietest tenth
// of blocks (at most 1). The leak learnt from the blocks left out is then taken off the voice
// part (withoutLeak) and the level rule decides on what remains. Music that leaks,
// transients included, raises both parts alike and so never counts.
std::vector<bool> speechBlocks(const Separation& parts, double rate);

// duckGain's curve, `length` samples long, for speech known per 50 ms block.
std::vector<float> duckGain(const std::vector<bool>& speech, double rate, std::size_t length,
                            float level);

// The separation with the music that leaked into the voice part moved back to the music
// part: per frequency, the voice-to-music ratio of the blocks without speech gives the leak
// expected from the music part at each moment, which is taken off the voice (a spectral
// subtraction). Unchanged when every block holds speech. Voice plus music stays the input.
// The music left with the voice, in bins the voice holds, is estimated as the music's
// expected middle that the music part lacks (musicInVoice).
Separation withoutLeak(const Separation& parts, double rate, const std::vector<bool>& speech);

// duckGain() for a voice in pieces: add() takes it in order; once it is over, curve() gives
// the factor of each sample, as duckGain's values.
class DuckLevels {
public:
    explicit DuckLevels(double rate);
    void add(const Channels& voice, std::size_t count);
    void finish();

    class Curve {
    public:
        float at(std::size_t sample) const;

    private:
        friend class DuckLevels;
        std::vector<float> m_gains; // one per block
        std::size_t m_block = 1;
    };
    Curve curve(float level) const;
    // The curve for speech known per 50 ms block (speechBlocks), as duckGain(speech, …).
    static Curve forSpeech(const std::vector<bool>& speech, double rate, float level);

private:
    static Curve make(const std::vector<bool>& speech, std::size_t block, float level);

    std::size_t m_block;
    std::vector<double> m_levels; // RMS of each block of the mono mix
    double m_sum = 0;
    std::size_t m_filled = 0;
};

// Leaves |x| ≤ 0.89 alone and bends the rest smoothly towards 1 without reaching it.
float softClip(float x);

// The true peak of each sample position, as loudness meters measure it: the largest
// magnitude, across channels, of the sound four times oversampled at the sample and the three
// points after it. Positions whose neighbourhood cannot reach `floor` get their sample peak.
std::vector<float> truePeaks(const Channels& channels, float floor = 0);
// The largest of truePeaks, linear.
float truePeak(const Channels& channels);

// Keeps the true peak under `ceilingDB` dBTP: a gain looks 1.5 ms ahead, falls in time for
// each peak and recovers over about 50 ms; the same gain applies to every channel. Sound
// under the ceiling is left as it is.
void limitTruePeak(Channels& channels, double rate, double ceilingDB);

// A first-order high-pass at `cutoff` Hz, in place, from zero state.
void highPass(std::vector<float>& samples, double rate, double cutoff);

// Evens out loudness: 10 ms windows of the mono mix drive an envelope (fast up, slow down)
// and every window above `thresholdDB` dBFS loses the excess times (1 − 1 ÷ `ratio`). The
// gain steps from window to window and applies to every channel alike.
void compress(Channels& channels, double rate, float thresholdDB, float ratio);

} // namespace kestrova::DSP
