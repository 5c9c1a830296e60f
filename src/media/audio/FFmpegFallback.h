#pragma once
// Internal to the audio engine: the ffmpeg program as the fall-back decoder for a file the
// media layer cannot open.

#include "core/Output.h"
#include "core/RunContext.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace kestrova::AudioEngine::Fallback {

// The ffmpeg program beside our executable, in /usr/local/bin, /usr/bin or the Linuxbrew
// prefix; looked up anew on every call.
std::optional<std::filesystem::path> ffmpegPath();

// A 16-bit PCM WAV of the first audio stream of `file`, decoded by the ffmpeg program into
// a scratch file that is deleted with the returned handle. None without ffmpeg or when the
// file has no audio stream ffmpeg can read. Throws Cancelled when the run is cancelled.
std::shared_ptr<TempFile> decodedAudio(const std::filesystem::path& file,
                                       const RunContext& context);

} // namespace kestrova::AudioEngine::Fallback
