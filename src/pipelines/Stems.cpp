/*
 * Moves separated sound to its result files and keeps long sound on disk in between. StemFiles
 * pairs each pending file with a writer at the same index, and its commit() finishes the writers
 * before the names appear; writeStems() drives it for sound already in memory. Spool stores
 * interleaved floats in one stream that is written first and then replayed from the start, sharing
 * one interleaving buffer between both directions. separateSpooled() replays a spool through the
 * separator and passes the parts on.
 */
#include "Stems.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "media/audio/AudioEngine.h"

#include <cerrno>
#include <cstring>

#include <memory>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

// The returned function holds `reporter` by reference, so the reporter must outlive it. With lower
// 0.2 and upper 0.6, a p of 0.5 reports 0.4.
ProgressFunction progressWithin(Reporter& reporter, double lower, double upper) {
    return [&reporter, lower, upper](double p) {
        reporter.checkCancelled();
        reporter.progress(lower + (upper - lower) * p);
    };
}

StemFiles::StemFiles(const std::vector<std::pair<std::string, int>>& stems, double rate,
                     const fs::path& input, AudioFormat format, int bitRate,
                     const RunContext& context) {
    // Each stem is written into its reserved partial; the names appear only after the last
    // write succeeded, and a failure on the way deletes every partial.
    for (const auto& [suffix, channels] : stems) {
        const fs::path name = Output::url(input, suffix, AudioFormats::rawValue(format), context);
        m_pending.push_back(std::make_unique<PendingFile>(name));
        m_writers.push_back(std::make_unique<AudioEngine::PCMWriter>(
            m_pending.back()->tempPath(), rate, channels, format, bitRate));
    }
}

// Members go in reverse order of declaration, so the writers are destroyed before the pending
// files whose paths they were given.
StemFiles::~StemFiles() = default;

void StemFiles::write(std::size_t stem, const Channels& planar, std::size_t count) {
    m_writers[stem]->write(planar, count);
}

// All writers finish before the first name is put in place: if one finish() throws,
// commitTogether() is never reached.
std::vector<fs::path> StemFiles::commit() {
    for (const auto& writer : m_writers) {
        writer->finish();
    }
    return PendingFile::commitTogether(m_pending);
}

std::vector<fs::path> writeStems(const std::vector<Stem>& stems, double rate, const fs::path& input,
                                 AudioFormat format, int bitRate, const RunContext& context) {
    std::vector<std::pair<std::string, int>> kinds;
    for (const Stem& stem : stems) {
        kinds.emplace_back(stem.suffix, static_cast<int>(stem.samples.size()));
    }
    StemFiles files(kinds, rate, input, format, bitRate, context);
    constexpr std::size_t kPiece = 65536;
    for (std::size_t s = 0; s < stems.size(); ++s) {
        const Channels& samples = stems[s].samples;
        // The first channel's length stands for the whole stem. A stem without channels has no
        // frames, so the loop below writes nothing to its file.
        const std::size_t frames = samples.empty() ? 0 : samples[0].size();
        Channels piece;
        for (std::size_t at = 0; at < frames; at += kPiece) {
            context.checkCancelled();
            // The last piece may be shorter: 150,000 frames go out as 65,536, 65,536 and 18,928.
            const std::size_t n = std::min(kPiece, frames - at);
            copyPiece(samples, at, n, piece);
            files.write(s, piece, n);
        }
    }
    context.checkCancelled(); // a cancel during the last block still leaves nothing
    return files.commit();
}

Spool::Spool(std::size_t channels) : m_channels(channels), m_file("f32") {
    // The x makes opening fail if the path already exists, and the + lets replay() read through
    // the same stream that write() fills.
    m_stream = std::fopen(m_file.path().c_str(), "w+xbe");
    if (m_stream == nullptr) {
        Log::warning("spool " + m_file.path().string() + ": " + std::strerror(errno));
        throw KestrovaError(
            Output::writeFailureText(std::error_code(errno, std::generic_category()),
                                     "Kestrova couldn't keep its work on disk."));
    }
}

// The stream is closed here, before m_file is destroyed as a member.
Spool::~Spool() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
}

void Spool::write(const Channels& planar, std::size_t count) {
    m_interleaved.resize(count * m_channels);
    for (std::size_t c = 0; c < m_channels; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            // Samples are stored frame by frame: with two channels, sample 3 of channel 1 lands at
            // index 7. `planar` must hold at least m_channels channels of `count` samples each.
            m_interleaved[i * m_channels + c] = planar[c][i];
        }
    }
    if (std::fwrite(m_interleaved.data(), sizeof(float), m_interleaved.size(), m_stream) !=
        m_interleaved.size()) {
        const std::error_code error(errno, std::generic_category());
        Log::warning("spool " + m_file.path().string() + ": " + error.message());
        throw KestrovaError(
            Output::writeFailureText(error, "Kestrova couldn't keep its work on disk."));
    }
    m_frames += count;
}

void Spool::replay(const std::function<void(Channels&, std::size_t)>& body, Reporter& reporter,
                   const ProgressFunction& progress) {
    constexpr std::size_t kPiece = 16384;
    // The stream is buffered, so a full disk may show only at this flush. C also requires a flush
    // or a seek between writing to a stream and reading from it.
    if (std::fflush(m_stream) != 0 || std::fseek(m_stream, 0, SEEK_SET) != 0) {
        const std::error_code error(errno, std::generic_category());
        throw KestrovaError(
            Output::writeFailureText(error, "Kestrova couldn't keep its work on disk."));
    }
    Channels planar(m_channels, std::vector<float>(kPiece));
    m_interleaved.resize(kPiece * m_channels);
    std::size_t done = 0;
    for (;;) {
        reporter.checkCancelled();
        // One element is a whole frame, so `got` counts frames, not single floats.
        const std::size_t got =
            std::fread(m_interleaved.data(), sizeof(float) * m_channels, kPiece, m_stream);
        if (got == 0) {
            break;
        }
        for (std::size_t c = 0; c < m_channels; ++c) {
            // Sets the length anew for each piece, because the last one may be shorter and `body`
            // may have changed or moved away the samples.
            planar[c].resize(got);
            for (std::size_t i = 0; i < got; ++i) {
                planar[c][i] = m_interleaved[i * m_channels + c];
            }
        }
        body(planar, got);
        done += got;
        if (progress) {
            progress(static_cast<double>(done) /
                     static_cast<double>(std::max<std::size_t>(m_frames, 1)));
        }
    }
    // fread() returns 0 both at the end and on an error; only this check tells them apart.
    if (std::ferror(m_stream)) {
        throw KestrovaError("Kestrova couldn't read back its work.");
    }
    // Ready for more writes after the end.
    std::clearerr(m_stream);
    std::fseek(m_stream, 0, SEEK_END);
}

void separateSpooled(std::optional<Spool>& input, double rate, float strength,
                     const std::function<void(DSP::Separation&)>& take, Reporter& reporter,
                     const ProgressFunction& progress) {
    DSP::Separator separator(rate, strength);
    DSP::Separation parts;
    // Gives the parts to `take`, then empties each channel but keeps the channel lists themselves,
    // so the separator's next output does not follow samples already handed over.
    const auto hand = [&] {
        take(parts);
        for (std::vector<float>& channel : parts.voice) {
            channel.clear();
        }
        for (std::vector<float>& channel : parts.rest) {
            channel.clear();
        }
    };
    // `input` must hold a spool on entry; it is empty when the function returns normally.
    input->replay(
        [&](Channels& planar, std::size_t n) {
            separator.push(planar, n, parts);
            hand();
        },
        reporter, progress);
    separator.finish(parts);
    // Everything has been read by now, so the spool goes before the last parts are handed over,
    // and `take` can already use its disk space.
    input.reset();
    hand();
}

} // namespace kestrova::pipelines
