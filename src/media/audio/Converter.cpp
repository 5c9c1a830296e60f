/*
 * Converts one audio file to another format, optionally trimmed, faded and levelled, and can retry
 * at lower bit rates to get a smaller file. process() opens the source, fixes the output layout,
 * reads the selection once to measure it if a level is asked for, then reads it again through
 * SampleShaper into the writer. Both passes use the same rate, channels and frame range, so the
 * measured gain fits the samples it scales. compress() runs process() with a default edit for each
 * attempt.
 */
#include "AudioEngine.h"

#include "AudioIO.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/SmallerFile.h"
#include "media/AudioWriter.h"
#include "media/MediaProbe.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::AudioEngine {

namespace {

// Where the gain and fades put a sample, and how it is kept inside full scale.
struct SampleShaper {
    float gain = 1;
    double fadeIn = 0;  // frames
    double fadeOut = 0; // frames
    double total = 0;   // nominal frames of the selection
    bool softLimit = false;

    bool changes() const { return gain != 1 || fadeIn > 0 || fadeOut > 0; }

    // `position` is the index of the buffer's first frame within the selection, so fades carry on
    // across buffers. Gain comes first, then the fades, then the limiter or clip, which therefore
    // sees the final level.
    void apply(Channels& planar, std::size_t count, double position) const {
        for (auto& channel : planar) {
            float* x = channel.data();
            for (std::size_t i = 0; i < count; ++i) {
                const double t = position + static_cast<double>(i);
                float v = x[i] * gain;
                if (fadeIn > t) {
                    v *= static_cast<float>(t / fadeIn);
                }
                // Frames left until the nominal end: with a total of 10000 and a fade of 1000,
                // frame 9500 has 500 left and is halved.
                const double q = total - t;
                if (fadeOut > q) {
                    v *= static_cast<float>(std::max(q, 0.0) / fadeOut);
                }
                x[i] = softLimit ? limit(v) : clip(v);
            }
        }
    }

    // Above 0.7 bends smoothly towards 0.89 (about −1 dBFS); below is untouched.
    static float limit(float v) {
        const float a = std::abs(v);
        if (!(a > 0.7f)) {
            return std::isnan(v) ? 0.0f : v;
        }
        // Value and slope both match the straight part at 0.7, so the curve has no kink; an input
        // of 1.0 comes out at about 0.87.
        return std::copysign(0.7f + 0.19f * std::tanh((a - 0.7f) / 0.19f), v);
    }
    static float clip(float v) {
        if (std::isnan(v)) {
            return 1;
        }
        return std::clamp(v, -1.0f, 1.0f);
    }
};

// True when the bytes of `file` are already what `format` writes: the container and, for the
// lossy formats, the codec. A raw AAC or an MP3 is never what an .m4a holds.
bool holdsFormat(const fs::path& file, AudioFormat format, const RunContext& context) {
    media::MediaFacts facts;
    try {
        facts = media::probe(file, context);
    } catch (const KestrovaError&) {
        // A file that cannot be probed counts as not matching, so compress() does not offer the
        // original in its place.
        return false;
    }
    if (!facts.audio || facts.video) {
        return false;
    }
    const std::string& container = facts.container;
    const std::string& codec = facts.audio->codec;
    switch (format) {
    case AudioFormat::m4a:
    case AudioFormat::m4r:
        // Searched rather than compared: the name passes wherever mp4 occurs in it, while the
        // other containers must match exactly.
        return container.find("mp4") != std::string::npos && codec == "aac";
    case AudioFormat::mp3:
        return container == "mp3" && codec == "mp3";
    case AudioFormat::wav:
        return container == "wav";
    case AudioFormat::aiff:
        return container == "aiff";
    case AudioFormat::flac:
        return container == "flac";
    }
    return false;
}

// The gain that brings the selection to the asked loudness, else its peak to −1 dBFS,
// measured over the first 35 % of the bar. Throws for silence and for sound too short or
// quiet to measure.
float measuredGain(const Source& source, const AudioEdit& edit, double rate, int channels,
                   double start, std::optional<std::size_t> frames, double length,
                   Reporter& reporter) {
    reporter.status("Measuring loudness…");
    DSP::LoudnessMeter meter(rate, channels);
    float peak = 0;
    double position = 0;
    std::vector<const float*> pointers(static_cast<std::size_t>(channels));
    read(source, static_cast<int>(std::lround(rate)), channels, start, frames, reporter,
         [&](Channels& planar, std::size_t count) {
             for (std::size_t c = 0; c < planar.size(); ++c) {
                 for (std::size_t i = 0; i < count; ++i) {
                     // Tracked even when a loudness is asked for, because the silence test below
                     // needs it.
                     peak = std::max(peak, std::abs(planar[c][i]));
                 }
                 pointers[c] = planar[c].data();
             }
             if (edit.loudness) {
                 meter.feed(pointers.data(), channels, count);
             }
             position += static_cast<double>(count) / rate;
             reporter.progress(position * 0.35 / length);
         });
    // 1e-4 is −80 dBFS; stopping here also keeps the division by the peak within bounds.
    if (peak <= 1e-4f) {
        throw KestrovaError("This audio is silent.");
    }
    if (!edit.loudness) {
        // 0.8912509 is −1 dBFS as a factor: a peak of 0.5 gives a gain of about 1.78.
        return 0.8912509f / peak;
    }
    std::optional<double> measured = meter.integrated();
    if (!measured) {
        throw KestrovaError("This audio is too quiet or too short to measure.");
    }
    // The meter gives every channel weight 1, so mono reads 3.01 dB lower than the same signal in
    // two channels; this counts it as if both played it.
    if (channels == 1) {
        *measured += 3.01;
    }
    // −16 asked and −22 measured is +6 dB, a gain of about 2.
    return static_cast<float>(std::pow(10.0, (*edit.loudness - *measured) / 20));
}

} // namespace

fs::path process(const fs::path& sourceFile, AudioFormat format, int bitRate, const AudioEdit& edit,
                 const std::string& suffix, Reporter& reporter) {
    // Must outlive both reads, since it holds the scratch file the source may depend on.
    const OpenedSource opened = openSource(sourceFile, reporter);
    const Source& source = opened.source;

    const double duration = source.duration;
    const double start = std::max(0.0, std::min(edit.start, duration));
    const double end = std::min(duration, edit.end.value_or(duration));
    const double length = end - start;
    // An end before the start gives a negative length and fails here too; the negated test also
    // rejects NaN.
    if (!(length > 0.05)) {
        throw KestrovaError("The selection is empty.");
    }
    const bool whole = end >= duration && start <= 0;
    const Layout layout = outputLayout(format, source.sampleRate, source.channels, bitRate);
    const double rate = layout.rate;
    const int rateHz = static_cast<int>(std::lround(rate));
    const int channels = layout.channels;
    const double totalFrames = rate * length;
    // Without a count the read goes to the real end, so an inexact duration does not cut the
    // sound. A part is counted in output frames: 2.5 s at 44100 Hz is 110250.
    const std::optional<std::size_t> frames =
        whole ? std::nullopt
              : std::optional<std::size_t>(static_cast<std::size_t>(std::llround(totalFrames)));

    float gain = static_cast<float>(std::pow(10.0, edit.gainDB / 20));
    double base = 0;
    // A measured gain replaces gainDB, and loudness wins when normalize is set as well.
    if (edit.normalize || edit.loudness.has_value()) {
        gain = measuredGain(source, edit, rate, channels, start, frames, length, reporter);
        reporter.status("Writing…");
        base = 0.35;
    }

    SampleShaper shaper;
    shaper.gain = gain;
    shaper.fadeIn = edit.fadeIn * rate;
    shaper.fadeOut = edit.fadeOut * rate;
    shaper.total = totalFrames;
    // Raising to a loudness, or by a plain gain, can push peaks over full scale. Normalizing alone
    // stops them at −1 dBFS, so it needs no bending.
    shaper.softLimit = gain > 1 && (edit.loudness || (edit.limiter && !edit.normalize));

    // Declared before the writer, so that when a read throws, the writer on the temporary path is
    // destroyed first.
    PendingFile pending(
        Output::url(sourceFile, suffix, AudioFormats::rawValue(format), reporter.context()));
    // Low requests from compress() are raised here for MP3, 24000 to 64000, as writeSettings has
    // no minimum of its own.
    const int writeBitRate = format == AudioFormat::mp3 ? mp3Kbps(bitRate) * 1000 : bitRate;
    media::AudioWriter writer(pending.tempPath(),
                              mediaSettings(writeSettings(format, rate, channels, writeBitRate)));
    const double share = 1 - base;
    double written = 0;
    read(source, rateHz, channels, start, frames, reporter,
         [&](Channels& planar, std::size_t count) {
             // Samples stay exactly as decoded when nothing changes them.
             if (shaper.changes()) {
                 // `written` still excludes this buffer, which makes it the position the fades
                 // need; it may grow only afterwards.
                 shaper.apply(planar, count, written);
             }
             writer.write(planar, count);
             written += static_cast<double>(count);
             reporter.progress(base + share * written / std::max(totalFrames, 1.0));
         });
    // read() checks before each buffer, so a cancellation during the last one is caught here,
    // before the file is committed.
    reporter.checkCancelled();
    writer.finish();
    return pending.commit();
}

fs::path compress(const fs::path& source, AudioFormat format, int bitRate, Reporter& reporter) {
    static const std::vector<std::string> kAudioExtensions{"m4a",  "mp3", "aac",  "wav",
                                                           "aiff", "aif", "flac", "m4r"};
    const std::string ext = lowerExtension(source);
    // A copy of the source stands in for the result only when the source's bytes are what
    // the result's name promises.
    const bool keepOriginal = format == AudioFormats::matching(source) &&
                              std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) !=
                                  kAudioExtensions.end() &&
                              holdsFormat(source, format, reporter.context());
    return SmallerFile::ensure(source, 3, keepOriginal, [&](int attempt) {
        if (attempt == 1) {
            reporter.status("That came out bigger than the original. Trying a smaller version…");
        }
        // Each attempt halves the rate down to a minimum: 80000 gives 80000, 40000 and 24000 for
        // attempts 0, 1 and 2.
        return process(source, format, std::max(24000, bitRate >> attempt), AudioEdit(),
                       "compressed", reporter);
    });
}

} // namespace kestrova::AudioEngine
