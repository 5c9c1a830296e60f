#pragma once
// Processed sound turned into the person's result: a new audio file, or the video it came
// from with that sound.

#include "core/Output.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/AudioFormat.h"
#include "media/audio/STFT.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::pipelines {

// For a video input (a movie file holding only sound counts as audio): the video with `samples` (at
// `rate` Hz) as its sound, the video's own sound mixed under it at `originalVolume` (0 drops it);
// `format` is ignored. For an audio input: the samples written as `format` (none: the kind of the
// input) at 256 kb/s under the output rule's name with `suffix`. Returns the result's path. Throws
// KestrovaError or Cancelled; no result and no temporary file is left behind then.
std::filesystem::path deliver(const Channels& samples, double rate,
                              const std::filesystem::path& input, std::string_view suffix,
                              float originalVolume, std::optional<AudioFormat> format,
                              Reporter& reporter);

// deliver() for sound that comes in pieces: the result's name (for an audio input) is taken
// at the start, write() appends `count` samples of each of `channels` channels, finish()
// makes the result. Without finish() nothing is left.
class Delivery {
public:
    Delivery(const std::filesystem::path& input, std::string_view suffix, float originalVolume,
             std::optional<AudioFormat> format, double rate, int channels, Reporter& reporter);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    void write(const Channels& planar, std::size_t count);
    std::filesystem::path finish(Reporter& reporter);

private:
    std::filesystem::path m_input;
    std::string m_suffix;
    float m_originalVolume;
    std::filesystem::path m_destination;
    std::unique_ptr<TempFile> m_sound; // a video's new sound track
    std::unique_ptr<AudioEngine::PCMWriter> m_writer;
};

} // namespace kestrova::pipelines
