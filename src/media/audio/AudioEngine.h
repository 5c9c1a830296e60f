#pragma once
// The audio engine: one converter behind every classic audio tool, sound as samples in
// memory. Reading and writing go through the shared media layer; the ffmpeg program is only the
// fall-back for a file the layer cannot open. Every long operation takes its Reporter last, checks
// cancellation before every buffer, writes its result under a temporary name that is renamed into
// place on success, and leaves nothing behind (no result, no scratch file) on failure or cancel.

#include "AudioEdit.h"
#include "AudioFormat.h"
#include "DSP.h"
#include "STFT.h"

#include "core/Reporter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::AudioEngine {

// The opened sound of an audio or video file.
struct Source {
    std::filesystem::path file;     // what is read: the file itself or ffmpeg's decoded copy
    std::filesystem::path original; // the file that was asked for
    int stream = -1;                // index of its first audio stream
    double duration = 0;            // seconds, of the whole file (not only the track)
    double sampleRate = 44100;      // Hz; 44,100 when the stream does not say
    int channels = 2;               // 1 or 2 (more are folded down to 2)
};

// Opens the first audio stream of `file`, falling back to the ffmpeg program's decoded WAV
// for a file the media layer cannot read. Throws KestrovaError "“name” has no sound
// Kestrova can read." (with a sentence on installing ffmpeg when it is missing).
Source open(const std::filesystem::path& file, Reporter& reporter);

struct PCM {
    Channels channels;
    double rate = 0;
};

// The whole sound as channel samples at `rate` (default: the source's, at most 48 kHz) and
// `channels` (default: the source's).
PCM loadPCM(const std::filesystem::path& file, std::optional<double> rate,
            std::optional<int> channels, Reporter& reporter);

// The sound loadPCM holds whole, read in blocks for work on recordings too long to hold:
// each pass() reads it again from the start. Opening throws as loadPCM does.
class BlockReader {
public:
    static constexpr std::size_t kBlockFrames = 16384;

    BlockReader(const std::filesystem::path& file, std::optional<double> rate,
                std::optional<int> channels, Reporter& reporter);
    double rate() const noexcept { return m_rate; }
    int channels() const noexcept { return m_channels; }
    // Frames the source's duration promises; a pass tells the true count.
    std::size_t expectedFrames() const noexcept { return m_expected; }
    // Calls `body(planar, count)` with every block of at most `block` frames in order, and
    // `progress` with the fraction of the expected frames read; returns the frames read.
    // Checks cancellation before every block.
    std::size_t pass(const std::function<void(Channels& planar, std::size_t count)>& body,
                     const ProgressFunction& progress = {}, std::size_t block = kBlockFrames);

private:
    Source m_source;
    std::shared_ptr<void> m_keepAlive; // the ffmpeg program's decoded copy, when it made one
    Reporter& m_reporter;
    double m_rate = 0;
    int m_channels = 0;
    std::size_t m_expected = 0;
};

struct Waveform {
    std::vector<float> peaks; // `bins` values 0 … 1
    double duration = 0;      // seconds
};

// A peak overview for drawing: the sound read mono at 8 kHz, the largest magnitude per bin,
// scaled by the loudest bin (at least 0.01, so near-silence stays small). bins ≥ 1.
Waveform waveform(const std::filesystem::path& file, int bins, Reporter& reporter);

struct SpeechWAV {
    std::filesystem::path file; // a scratch file the caller owns (Output::temp)
    double duration = 0;        // seconds
};

// A mono 16 kHz 16-bit WAV of the sound, for speech recognition.
SpeechWAV speechWAV(const std::filesystem::path& file, Reporter& reporter);

// Writes channel samples at `rate` as `format` to `destination`, replacing what is there
// only once the file is complete. M4A/M4R are written at most at 48 kHz (higher rates are
// resampled first). `progress` gets the share written so far between blocks of a second or
// so and may throw (Cancelled) to stop. Throws KestrovaError; leaves nothing behind on failure.
void writePCM(const Channels& channels, double rate, const std::filesystem::path& destination,
              AudioFormat format, int bitRate, const std::function<void(double)>& progress = {});

// writePCM in pieces: the file is named `destination` only when finish() succeeds; without
// it nothing is left. Holds one piece whatever the length.
class PCMWriter {
public:
    PCMWriter(const std::filesystem::path& destination, double rate, int channels,
              AudioFormat format, int bitRate);
    ~PCMWriter();
    PCMWriter(const PCMWriter&) = delete;
    PCMWriter& operator=(const PCMWriter&) = delete;
    // Appends `count` samples of each channel.
    void write(const Channels& planar, std::size_t count);
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// One channel converted to another rate with a mastering-quality resampler. Never fails:
// equal rates, an empty channel or a resampler error give the input back.
std::vector<float> resample(const std::vector<float>& samples, double from, double to);

// The converter: streams the sound of `source` (any file open() reads), changed by `edit`,
// into a new file named by the output rule with `suffix` and the format's extension. Reads
// the selection twice when the gain depends on it (peak or loudness). Status lines
// "Measuring loudness…" and "Writing…" when measuring. Throws KestrovaError ("The selection
// is empty.", "This audio is silent.", "This audio is too quiet or too short to measure.",
// reading and writing errors) or Cancelled.
std::filesystem::path process(const std::filesystem::path& source, AudioFormat format, int bitRate,
                              const AudioEdit& edit, const std::string& suffix, Reporter& reporter);

// Compresses to `format` at `bitRate`, halving the rate (not below 24 kb/s) up to twice
// while the result is not smaller than the source. A source already in that container may
// be kept as an exact copy; any other source never is.
std::filesystem::path compress(const std::filesystem::path& source, AudioFormat format, int bitRate,
                               Reporter& reporter);

} // namespace kestrova::AudioEngine
