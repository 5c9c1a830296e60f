#pragma once
// Processed sound turned into the person's result: a new audio file, or the video it came
// from with that sound.

#include "core/Reporter.h"
#include "media/audio/AudioFormat.h"
#include "media/audio/STFT.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrova::AIPipelines {

// For a video input (a movie file holding only sound counts as audio): the video with `samples` (at
// `rate` Hz) as its sound, the video's own sound mixed under it at `originalVolume` (0 drops it);
// `format` is ignored. For an audio input: the samples written as `format` (none: the kind of the
// input) at 256 kb/s under the output rule's name with `suffix`. Returns the result's path. Throws
// KestrovaError or Cancelled; no result and no temporary file is left behind then.
std::filesystem::path deliver(const Channels& samples, double rate,
                              const std::filesystem::path& input, std::string_view suffix,
                              float originalVolume, std::optional<AudioFormat> format,
                              Reporter& reporter);

} // namespace kestrova::AIPipelines
