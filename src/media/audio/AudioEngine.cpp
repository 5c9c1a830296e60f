#include "AudioEngine.h"

#include "AudioIO.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "media/AudioReader.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::AudioEngine {

namespace {

constexpr std::size_t kReadFrames = 16384;
constexpr std::size_t kWriteFrames = 65536;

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
            if (auto facts = probeSound(decoded->path(), context)) {
                return {describe(decoded->path(), file, *facts), decoded};
            }
        }
    }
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

void read(const Source& source, int rate, int channels, double start,
          std::optional<std::size_t> frames, Reporter& reporter,
          const std::function<void(Channels& planar, std::size_t count)>& body, bool fast) {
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
        const std::size_t count = reader.read(planar, std::min(kReadFrames, left));
        if (count == 0) {
            break;
        }
        left -= count;
        body(planar, count);
    }
}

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

PCM loadPCM(const fs::path& file, std::optional<double> rate, std::optional<int> channels,
            Reporter& reporter) {
    const OpenedSource opened = openSource(file, reporter);
    const Source& source = opened.source;
    PCM pcm;
    pcm.rate = rate.value_or(std::min(48000.0, source.sampleRate));
    const int count = channels.value_or(source.channels);
    const auto expected = static_cast<std::size_t>(std::max(0.0, source.duration * pcm.rate));
    pcm.channels.assign(static_cast<std::size_t>(count), {});
    for (auto& channel : pcm.channels) {
        channel.reserve(expected + 4096);
    }
    read(source, static_cast<int>(std::lround(pcm.rate)), count, 0, std::nullopt, reporter,
         [&](Channels& planar, std::size_t n) {
             for (std::size_t c = 0; c < pcm.channels.size(); ++c) {
                 pcm.channels[c].insert(pcm.channels[c].end(), planar[c].begin(),
                                        planar[c].begin() + static_cast<std::ptrdiff_t>(n));
             }
             reporter.progress(static_cast<double>(pcm.channels[0].size()) /
                               static_cast<double>(std::max<std::size_t>(expected, 1)));
         });
    return pcm;
}

Waveform waveform(const fs::path& file, int bins, Reporter& reporter) {
    const OpenedSource opened = openSource(file, reporter);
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
                const auto bin = static_cast<std::size_t>(std::min(count * n / total, count - 1));
                result.peaks[bin] = std::max(result.peaks[bin], std::abs(planar[0][i]));
            }
        },
        true);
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
    result.duration = static_cast<double>(pcm.channels[0].size()) / 16000.0;
    return result;
}

void writePCM(const Channels& channels, double rate, const fs::path& destination,
              AudioFormat format, int bitRate, const std::function<void(double)>& progress) {
    // Taken first, so a refusal below also gives back a reserved name.
    PendingFile pending(destination);
    if (channels.empty() || !(rate > 0)) {
        throw KestrovaError("Unsupported audio layout.");
    }
    // AAC and MP3 files are written at a rate their encoder takes (AAC at most 48 kHz);
    // other rates are converted, never relabelled.
    const double fileRate = encoderRate(format, rate);
    Channels converted;
    if (fileRate != rate) {
        for (const auto& channel : channels) {
            converted.push_back(resample(channel, rate, fileRate));
        }
    }
    const Channels& data = converted.empty() ? channels : converted;
    const auto settings = writeSettings(format, fileRate, static_cast<int>(data.size()), bitRate);

    media::AudioWriter writer(pending.tempPath(), mediaSettings(settings));
    const std::size_t frames = data[0].size();
    Channels piece(data.size());
    for (std::size_t at = 0; at < frames; at += kWriteFrames) {
        if (progress) {
            progress(static_cast<double>(at) / static_cast<double>(frames));
        }
        const std::size_t n = std::min(kWriteFrames, frames - at);
        for (std::size_t c = 0; c < data.size(); ++c) {
            piece[c].assign(n, 0.0f);
            const std::size_t have = data[c].size() > at ? std::min(n, data[c].size() - at) : 0;
            std::copy_n(data[c].begin() + static_cast<std::ptrdiff_t>(at), have, piece[c].begin());
        }
        writer.write(piece, n);
    }
    writer.finish();
    pending.commit();
}

} // namespace kestrova::AudioEngine
