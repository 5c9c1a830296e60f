#pragma once
// Internal to the audio engine: streaming the sound of an opened source buffer by buffer,
// and the media layer's writer settings for a format.

#include "AudioEngine.h"
#include "AudioSettings.h"

#include "media/AudioWriter.h"

#include <functional>

namespace kestrova::AudioEngine {

// A Source together with what keeps its decoded copy alive.
struct OpenedSource {
    Source source;
    std::shared_ptr<void> keepAlive; // ffmpeg's scratch WAV, deleted with the last copy
};

OpenedSource openSource(const std::filesystem::path& file, Reporter& reporter);

// Reads `source` at `rate` and `channels` from `start` seconds, `frames` frames in all (to
// the end when absent), calling `body(planar, count)` with each buffer of at most `block`
// frames (0: the engine's usual size). Checks cancellation
// before every buffer. Errors of the reader and of `body` pass through.
void read(const Source& source, int rate, int channels, double start,
          std::optional<std::size_t> frames, Reporter& reporter,
          const std::function<void(Channels& planar, std::size_t count)>& body, bool fast = false,
          std::size_t block = 0);

media::AudioWriteSettings mediaSettings(const WriteSettings& settings);

} // namespace kestrova::AudioEngine
