#pragma once
// Planar float sound into an audio file: AAC in MP4/M4A/M4R, MP3, ALAC in M4A, FLAC, and
// PCM in WAV (little-endian) or AIFF (big-endian).
//
//   PendingFile pending(Output::url(source, "", "m4a", reporter.context()));
//   AudioWriter writer(pending.tempPath(), {.format = AudioFileFormat::M4A, …});
//   writer.write(planar);            // as often as needed, at settings.sampleRate
//   writer.finish();
//   pending.commit();
//
// The writer only writes `file`; naming, the temporary name and cleanup are the caller's
// (PendingFile). A writer destroyed without finish() leaves an incomplete file that the
// PendingFile removes. No FFmpeg type appears here.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace kestrova::media {

enum class AudioFileFormat {
    M4A = 1, // AAC (FFmpeg's encoder) in an iTunes-style MPEG-4 audio file; also .m4r
    MP4,     // AAC in a plain MPEG-4 file
    ALAC,    // Apple Lossless in an M4A file
    MP3,     // libmp3lame
    FLAC,
    WAV,  // PCM, little-endian
    AIFF, // PCM, big-endian
};

struct AudioWriteSettings {
    AudioFileFormat format = AudioFileFormat::M4A;
    int sampleRate = 44100; // of the samples written, kept in the file
    int channels = 2;
    int bitrate = 160000; // bits per second: AAC and MP3 only
    int bitDepth = 16;    // PCM 16, 24 or 32; FLAC and ALAC 16 or 24
};

class AudioWriter {
public:
    // Creates `file` and prepares the encoder. Throws KestrovaError when the file cannot
    // be created or the settings do not fit the format.
    AudioWriter(const std::filesystem::path& file, const AudioWriteSettings& settings);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Appends `frames` samples of each channel (full scale −1 … 1; louder is clipped).
    // `planar` holds settings.channels vectors of at least `frames` samples.
    void write(const std::vector<std::vector<float>>& planar, size_t frames);
    void write(const std::vector<std::vector<float>>& planar) {
        write(planar, planar.empty() ? 0 : planar.front().size());
    }
    // Flushes the encoder and completes the file. Throws KestrovaError on failure.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m{};
};

} // namespace kestrova::media
