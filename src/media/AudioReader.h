#pragma once
// Sound of any audio or video file as 32-bit float planar samples, read in chunks.
//
//   AudioReader reader(file, {.sampleRate = 48000, .channels = 2}, reporter.context());
//   std::vector<std::vector<float>> chunk;
//   while (reader.read(chunk, 4096) > 0) { reporter.checkCancelled(); … }
//
// One reader belongs to one thread at a time. No FFmpeg type appears here.

#include "core/RunContext.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::media {

enum class ResampleQuality {
    Fast = 1, // swresample's own filter: previews, analysis
    High,     // the soxr engine: anything the person will listen to
};

struct AudioReadOptions {
    std::optional<int> sampleRate{}; // absent: the source's rate
    std::optional<int> channels{};   // absent: the source's count (downmix/upmix otherwise)
    ResampleQuality quality = ResampleQuality::High;
    double start = 0; // seconds from the beginning of the file to start at
};

// What the file holds (the source, before conversion).
struct AudioSourceFacts {
    double duration = 0; // seconds of the audio stream (the file's when unknown)
    int sampleRate = 0;
    int channels = 0;
    std::string codec{};     // "aac", "mp3", "pcm_s16le" …
    std::string container{}; // demuxer name, e.g. "wav", "mov,mp4,m4a,3gp,3g2,mj2"
    int64_t bitrate = 0;     // of the audio stream; 0 when unknown
    bool hasVideo = false;   // the file also has a video stream
};

class AudioReader {
public:
    // Opens the first audio stream of `file`. Throws KestrovaError: "… isn't a media file
    // Kestrova can read." for unreadable files, "This file has no sound." when it has no
    // audio stream, "Couldn't read the audio." when decoding cannot start, "Unsupported audio
    // format." for a rate or channel count it cannot deliver. Reads are cancellable through
    // `context` (checked per packet).
    AudioReader(const std::filesystem::path& file, const AudioReadOptions& options,
                const RunContext& context = {});
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioSourceFacts& facts() const noexcept;
    int sampleRate() const noexcept; // of the samples handed out
    int channels() const noexcept;

    // Fills `planar` with one vector per channel of up to `maxFrames` samples each and
    // returns how many frames it holds; 0 at the end. Throws KestrovaError "Reading failed."
    // when the data is corrupt beyond what the decoder skips, Cancelled when the run is
    // cancelled.
    size_t read(std::vector<std::vector<float>>& planar, size_t maxFrames);

    // Reads everything that is left.
    std::vector<std::vector<float>> readAll();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova::media
