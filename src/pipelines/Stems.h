#pragma once
// Steps the sound clean-up jobs share: the engines' progress mapped onto part of the bar,
// several result files that appear together or not at all, and sound spooled to disk.

#include "core/Output.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/AudioFormat.h"
#include "media/audio/DSP.h"
#include "media/audio/STFT.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

// An engine's progress p reaching `reporter` as lower + (upper − lower) × p; each call
// first stops the run with Cancelled when it has been cancelled.
ProgressFunction progressWithin(Reporter& reporter, double lower, double upper);

struct Stem {
    const Channels& samples;
    std::string suffix;
};

// Writes every stem as `format` named after `input` with its suffix (the output rule), and
// puts them in place only once all are complete: on failure none is left. Returns their
// paths in order. Throws KestrovaError, or Cancelled when `context` is cancelled.
std::vector<std::filesystem::path> writeStems(const std::vector<Stem>& stems, double rate,
                                              const std::filesystem::path& input,
                                              AudioFormat format, int bitRate,
                                              const RunContext& context);

// writeStems() for stems that come in pieces: the names are taken at the start, write()
// appends to one stem, commit() puts them all in place together. Without commit() nothing
// is left.
class StemFiles {
public:
    // Each stem's suffix and channel count.
    StemFiles(const std::vector<std::pair<std::string, int>>& stems, double rate,
              const std::filesystem::path& input, AudioFormat format, int bitRate,
              const RunContext& context);
    ~StemFiles();
    StemFiles(const StemFiles&) = delete;
    StemFiles& operator=(const StemFiles&) = delete;
    void write(std::size_t stem, const Channels& planar, std::size_t count);
    std::vector<std::filesystem::path> commit();

private:
    std::vector<std::unique_ptr<PendingFile>> m_pending;
    std::vector<std::unique_ptr<AudioEngine::PCMWriter>> m_writers;
};

// Sound kept on disk between passes, for a result that needs the whole before it is written
// (the peak it is normalised to): 32-bit floats in a temporary work file, so memory stays
// one piece whatever the length.
class Spool {
public:
    explicit Spool(std::size_t channels);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    // Appends `count` samples of each channel. Throws KestrovaError when the disk is full.
    void write(const Channels& planar, std::size_t count);
    // Reads everything back from the start, `body(planar, count)` per piece (which it may
    // change), and `progress` with the fraction read; checks cancellation before every piece.
    void replay(const std::function<void(Channels& planar, std::size_t count)>& body,
                Reporter& reporter, const ProgressFunction& progress = {});
    std::size_t frames() const noexcept { return m_frames; }

private:
    std::size_t m_channels;
    std::size_t m_frames = 0;
    TempFile m_file;
    std::FILE* m_stream = nullptr;
    std::vector<float> m_interleaved;
};

// Separates the spooled recording piece by piece: `take` gets each separated piece (its
// samples may be taken; the parts are emptied after it). The spool is let go once read, so
// its disk is free for what follows.
void separateSpooled(std::optional<Spool>& input, double rate, float strength,
                     const std::function<void(DSP::Separation&)>& take, Reporter& reporter,
                     const ProgressFunction& progress);

} // namespace kestrova::pipelines
