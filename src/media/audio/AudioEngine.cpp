/*
 * Opens the sound of an audio or video file, hands it out as blocks of float samples per channel,
 * and writes such samples back to files. Opening settles on one readable path, the file itself or
 * the ffmpeg program's decoded copy, and returns a handle that the block and waveform readers hold
 * while they read. One loop, read(), pulls every block; the whole-sound loader sits on
 * BlockReader, whose passes run that loop. Writing goes through PCMWriter, with a resampler per
 * channel when the file needs another rate, into a pending file that is committed only in
 * finish().
 */
#include "AudioEngine.h"

#include "AudioIO.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "media/AudioReader.h"
#include "media/AudioWriter.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::AudioEngine {

namespace {

// Frames asked for at a time when the caller of read() passes a block of 0.
constexpr std::size_t kReadFrames = 16384;
constexpr std::size_t kWriteFrames = 65536;

// Needs `facts.audio` to be set, which both callers check first. The file's duration wins over the
// track's, which serves only when the former is not positive. Six channels become 2, while one
// channel or an unreported count becomes 1.
Source describe(const fs::path& read, const fs::path& asked, const media::MediaFacts& facts) {
    Source source;
    source.file = read;
    source.original = asked;
    source.stream = 0;
    source.duration = facts.duration > 0 ? facts.duration : facts.audio->duration;
    source.sampleRate = facts.audio->sampleRate > 0 ? facts.audio->sampleRate : 44100;
    source.channels = facts.audio->channels >= 2 ? 2 : 1;
    return source;
}

// A file that fails to probe and one without an audio track both give none, so the caller can go
// on to its own error message.
std::optional<media::MediaFacts> probeSound(const fs::path& file, const RunContext& context) {
    try {
        auto facts = media::probe(file, context);
        if (facts.audio) {
            return facts;
        }
    } catch (const KestrovaError& error) {
        Log::info("audio open " + file.string() + ": " + error.message());
    }
    return std::nullopt;
}

} // namespace

OpenedSource openSource(const fs::path& file, Reporter& reporter) {
    const RunContext& context = reporter.context();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // The layer's own sentence for a missing or odd path.
        media::probe(file, context);
    }
    // Set only after probe() has returned, so it tells a file that opened without sound from one
    // that threw. Both the fall-back and the wording of the error depend on it.
    bool layerOpened = false;
    try {
        const auto facts = media::probe(file, context);
        layerOpened = true;
        if (facts.audio) {
            return {describe(file, file, facts), nullptr};
        }
    } catch (const KestrovaError& error) {
        Log::info("audio open " + file.string() + ": " + error.message());
    }
    // Only a file the layer cannot open goes to the ffmpeg program: for one it opened, the
    // program would find no more sound than the layer did.
    if (!layerOpened) {
        if (auto decoded = FFmpegProgram::decodedAudio(file, reporter)) {
            // The copy is probed in its own right, so the rate, channels and duration describe
            // what will be read, while `original` still names the file asked for. The handle
            // travels with the source to keep the copy available.
            if (auto facts = probeSound(decoded->path(), context)) {
                return {describe(decoded->path(), file, *facts), decoded};
            }
        }
    }
    // Comes before the message is built, so a cancelled run ends as cancelled and not as a damaged
    // file.
    reporter.checkCancelled();
    // A sound or video file neither reader could open is damaged (cut short, say), not silent.
    const auto type = typeOf(file);
    const bool media =
        type && (conforms(*type, FileType::Audio) || conforms(*type, FileType::AudiovisualContent));
    std::string message = "“" + file.filename().string() +
                          (!layerOpened && media ? "” is damaged or unreadable."
                                                 : "” has no sound Kestrova can read.");
    if (!FFmpegProgram::isAvailable()) {
        message += " If it is in a format Kestrova can't open itself, install " +
                   FFmpegProgram::withInstallCommand() + ".";
    }
    throw KestrovaError(message);
}

Source open(const fs::path& file, Reporter& reporter) {
    return openSource(file, reporter).source;
}

// Without `frames` the loop runs until the reader returns 0; with it, the last request shrinks to
// what is left: for 20000 frames the first asks for 16384, and if that is filled the next asks for
// 3616. `body` gets the same buffer every time and may rely only on its first `count` samples, so
// it has to copy what it wants to keep.
void read(const Source& source, int rate, int channels, double start,
          std::optional<std::size_t> frames, Reporter& reporter,
          const std::function<void(Channels& planar, std::size_t count)>& body, bool fast,
          std::size_t block) {
    media::AudioReadOptions options;
    options.sampleRate = rate;
    options.channels = channels;
    options.quality = fast ? media::ResampleQuality::Fast : media::ResampleQuality::High;
    options.start = start;
    media::AudioReader reader(source.file, options, reporter.context());
    Channels planar;
    std::size_t left = frames.value_or(SIZE_MAX);
    while (left > 0) {
        reporter.checkCancelled();
        const std::size_t count =
            reader.read(planar, std::min(block > 0 ? block : kReadFrames, left));
        if (count == 0) {
            break;
        }
        left -= count;
        body(planar, count);
    }
}

// A missing bit rate becomes 0 and a missing bit depth 16. PCM has no container of its own here:
// big-endian samples select AIFF, others WAV.
media::AudioWriteSettings mediaSettings(const WriteSettings& settings) {
    media::AudioWriteSettings out;
    out.sampleRate = static_cast<int>(std::lround(settings.sampleRate));
    out.channels = settings.channels;
    out.bitrate = settings.bitRate.value_or(0);
    out.bitDepth = settings.bitDepth.value_or(16);
    switch (settings.codec) {
    case Codec::aac:
        out.format = media::AudioFileFormat::M4A;
        break;
    case Codec::mp3:
        out.format = media::AudioFileFormat::MP3;
        break;
    case Codec::flac:
        out.format = media::AudioFileFormat::FLAC;
        break;
    case Codec::pcm:
        out.format = settings.isBigEndian.value_or(false) ? media::AudioFileFormat::AIFF
                                                          : media::AudioFileFormat::WAV;
        break;
    }
    return out;
}

BlockReader::BlockReader(const fs::path& file, std::optional<double> rate,
                         std::optional<int> channels, Reporter& reporter)
    : m_reporter(reporter) {
    OpenedSource opened = openSource(file, reporter);
    m_source = opened.source;
    m_keepAlive = std::move(opened.keepAlive);
    // The 48 kHz cap applies only to the default: a 96 kHz source is read at 48000 and a 44.1 kHz
    // one stays as it is, but a rate the caller names is taken unchanged.
    m_rate = rate.value_or(std::min(48000.0, m_source.sampleRate));
    m_channels = channels.value_or(m_source.channels);
    // An estimate from the stated duration, cut to whole frames: 2.5 s at 16000 Hz gives 40000.
    m_expected = static_cast<std::size_t>(std::max(0.0, m_source.duration * m_rate));
}

// Every call goes through read() from second 0 with a new reader, so passes do not depend on each
// other. `body` runs before `progress` for the same block.
std::size_t BlockReader::pass(const std::function<void(Channels&, std::size_t)>& body,
                              const ProgressFunction& progress, std::size_t block) {
    std::size_t done = 0;
    read(
        m_source, static_cast<int>(std::lround(m_rate)), m_channels, 0, std::nullopt, m_reporter,
        [&](Channels& planar, std::size_t n) {
            done += n;
            body(planar, n);
            if (progress) {
                // The lower bound of 1 avoids dividing by zero when the duration is unknown, and
                // the cap holds the fraction at 1 when the sound runs longer than promised.
                progress(
                    std::min(1.0, static_cast<double>(done) /
                                      static_cast<double>(std::max<std::size_t>(m_expected, 1))));
            }
        },
        false, block);
    return done;
}

PCM loadPCM(const fs::path& file, std::optional<double> rate, std::optional<int> channels,
            Reporter& reporter) {
    BlockReader sound(file, rate, channels, reporter);
    PCM pcm;
    pcm.rate = sound.rate();
    pcm.channels.assign(static_cast<std::size_t>(sound.channels()), {});
    for (auto& channel : pcm.channels) {
        // The expected count is only an estimate; the extra 4096 spare a reallocation when the
        // sound runs slightly over it.
        channel.reserve(sound.expectedFrames() + 4096);
    }
    sound.pass(
        [&](Channels& planar, std::size_t n) {
            for (std::size_t c = 0; c < pcm.channels.size(); ++c) {
                pcm.channels[c].insert(pcm.channels[c].end(), planar[c].begin(),
                                       planar[c].begin() + static_cast<std::ptrdiff_t>(n));
            }
        },
        [&reporter](double fraction) { reporter.progress(fraction); });
    return pcm;
}

Waveform waveform(const fs::path& file, int bins, Reporter& reporter) {
    const OpenedSource opened = openSource(file, reporter);
    // At least 1, because it is the divisor in the bin calculation below.
    const auto total =
        static_cast<long long>(std::max(1.0, std::trunc(opened.source.duration * 8000)));
    const auto count = static_cast<long long>(std::max(1, bins));
    Waveform result;
    result.duration = opened.source.duration;
    result.peaks.assign(static_cast<std::size_t>(count), 0.0f);
    long long n = 0;
    read(
        opened.source, 8000, 1, 0, std::nullopt, reporter,
        [&](Channels& planar, std::size_t frames) {
            for (std::size_t i = 0; i < frames; ++i, ++n) {
                // Multiplying before dividing keeps the integer result exact: with 100 bins over
                // 80000 frames, frame 40000 lands in bin 50. Frames beyond the expected total go
                // to the last bin instead of past the end. `n` runs on across blocks.
                const auto bin = static_cast<std::size_t>(std::min(count * n / total, count - 1));
                result.peaks[bin] = std::max(result.peaks[bin], std::abs(planar[0][i]));
            }
        },
        true);
    // The floor also keeps a silent file from dividing by zero; a loudest peak of 0.005 is drawn
    // as 0.5.
    const float loudest =
        std::max(0.01f, *std::max_element(result.peaks.begin(), result.peaks.end()));
    for (float& peak : result.peaks) {
        peak /= loudest;
    }
    return result;
}

SpeechWAV speechWAV(const fs::path& file, Reporter& reporter) {
    const PCM pcm = loadPCM(file, 16000.0, 1, reporter);
    SpeechWAV result;
    result.file = Output::temp("wav");
    writePCM(pcm.channels, 16000, result.file, AudioFormat::wav, 192000);
    // Counted from the samples read, not taken from the source's stated duration: 40000 samples
    // are 2.5 s.
    result.duration = static_cast<double>(pcm.channels[0].size()) / 16000.0;
    return result;
}

struct PCMWriter::Impl {
    explicit Impl(const fs::path& destination) : pending(destination) {}
    // The handles are plain C pointers, so they are released here, also when the PCMWriter
    // constructor throws after `m` has been built.
    ~Impl() {
        for (soxr_t resampler : resamplers) {
            soxr_delete(resampler);
        }
    }
    // Pushes `count` samples per channel (none: the resamplers' tails) through the
    // resamplers into the writer.
    void resampled(const Channels* planar, std::size_t count);

    PendingFile pending;
    std::vector<soxr_t> resamplers; // one per channel when the file's rate differs
    // Output samples per input sample, 0.5 from 96 to 48 kHz; stays 1 when nothing is resampled.
    double ratio = 1;
    Channels converted;
    // Declared after `pending`, so it is destroyed before the pending file whose temporary path it
    // writes to.
    std::optional<media::AudioWriter> writer;
};

PCMWriter::PCMWriter(const fs::path& destination, double rate, int channels, AudioFormat format,
                     int bitRate)
    // Taken first, so a refusal below also gives back a reserved name.
    : m(std::make_unique<Impl>(destination)) {
    // Written as a negation so that a NaN rate is refused too.
    if (channels <= 0 || !(rate > 0)) {
        throw KestrovaError("Unsupported audio layout.");
    }
    // AAC and MP3 files are written at a rate their encoder takes (AAC at most 48 kHz);
    // other rates are converted, never relabelled.
    const double fileRate = encoderRate(format, rate);
    if (fileRate != rate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // Mastering quality, as resample() converts.
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
        // Each channel has its own one-channel resampler, which carries its filter state from one
        // block to the next, so the pieces join without a break.
        for (int c = 0; c < channels; ++c) {
            soxr_error_t error = nullptr;
            soxr_t resampler = soxr_create(rate, fileRate, 1, &error, &io, &quality, nullptr);
            if (error) {
                Log::warning(std::string("resample: ") + error);
                throw KestrovaError("Unsupported audio layout.");
            }
            m->resamplers.push_back(resampler);
        }
        m->ratio = fileRate / rate;
        m->converted.resize(static_cast<std::size_t>(channels));
    }
    m->writer.emplace(m->pending.tempPath(),
                      mediaSettings(writeSettings(format, fileRate, channels, bitRate)));
}

PCMWriter::~PCMWriter() = default;

// A null `planar` tells soxr that the input has ended, which makes it give out the samples it
// still holds.
void PCMWriter::Impl::resampled(const Channels* planar, std::size_t count) {
    std::size_t made = SIZE_MAX;
    for (std::size_t c = 0; c < resamplers.size(); ++c) {
        std::vector<float>& out = converted[c];
        // Sized for this block's share plus a margin for samples held back from earlier calls:
        // 65536 samples at ratio 0.5 get 32768 + 4096 places. With a count of 0 the margin alone
        // is left.
        out.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio)) + 4096);
        std::size_t done = 0;
        const soxr_error_t error =
            soxr_process(resamplers[c], planar ? (*planar)[c].data() : nullptr, count, nullptr,
                         out.data(), out.size(), &done);
        if (error) {
            Log::warning(std::string("resample: ") + error);
            throw KestrovaError("Unsupported audio layout.");
        }
        // The writer takes one count for all channels, so the smallest output decides.
        made = std::min(made, done);
    }
    // A resampler may take in a block and give nothing yet, in which case there is nothing to
    // write.
    if (made > 0 && made != SIZE_MAX) {
        writer->write(converted, made);
    }
}

void PCMWriter::write(const Channels& planar, std::size_t count) {
    // An empty vector's data pointer may be null, which soxr would take for the end of the input,
    // so empty blocks must stop here.
    if (count == 0) {
        return;
    }
    if (m->resamplers.empty()) {
        m->writer->write(planar, count);
    } else {
        m->resampled(&planar, count);
    }
}

// Call once, after the last write(). The order matters: the resamplers' tails go to the writer
// before it finishes, and the file gets its final name only after that.
void PCMWriter::finish() {
    if (!m->resamplers.empty()) {
        m->resampled(nullptr, 0);
    }
    m->writer->finish();
    m->pending.commit();
}

void writePCM(const Channels& channels, double rate, const fs::path& destination,
              AudioFormat format, int bitRate, const std::function<void(double)>& progress) {
    // Built before `channels[0]` is touched, since its constructor throws when there are no
    // channels.
    PCMWriter writer(destination, rate, static_cast<int>(channels.size()), format, bitRate);
    const std::size_t frames = channels[0].size();
    Channels piece(channels.size());
    for (std::size_t at = 0; at < frames; at += kWriteFrames) {
        if (progress) {
            // Reports the share before each piece, so 150000 frames give 0, about 0.44 and about
            // 0.87, never 1. If it throws, finish() is not reached and the destination is not
            // replaced.
            progress(static_cast<double>(at) / static_cast<double>(frames));
        }
        const std::size_t n = std::min(kWriteFrames, frames - at);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            piece[c].assign(n, 0.0f);
            const std::size_t have =
                channels[c].size() > at ? std::min(n, channels[c].size() - at) : 0;
            std::copy_n(channels[c].begin() + static_cast<std::ptrdiff_t>(at), have,
                        piece[c].begin());
        }
        writer.write(piece, n);
    }
    writer.finish();
}

} // namespace kestrova::AudioEngine
