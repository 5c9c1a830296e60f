#pragma once
// Results the window and the agent make the same way from several engine steps. Each
// writes under a temporary name and renames into place; failure or cancellation leaves
// nothing. Runs on the caller's thread.

#include "VideoEngine.h"
#include "media/FFmpegProgram.h"

#include <filesystem>

namespace kestrova::VideoRecipes {

// The range re-encoded so it starts on the exact frame (exactTrimSettings), as
// "<name> trimmed.mp4". `info` are the source's facts.
std::filesystem::path trimExact(const std::filesystem::path& source,
                                const VideoEngine::VideoInfo& info,
                                const VideoEngine::TimeRange& range, Reporter& reporter);

// Who reads the source of a conversion to MP4.
enum class Reader { Kestrova = 1, FFmpegProgram };

// `file` as "<name>.mp4" ("<name> converted.mp4" for an mp4 source). Read by Kestrova:
// H.264/HEVC ('avc1'/'hvc1') copied unless `video` asks for H.264 always, else re-encoded to H.264
// at mp4Bitrate with AAC at 160,000 b/s. Read by the ffmpeg program: its toMP4, after the status
// line "Converting <name> with ffmpeg…".
std::filesystem::path convertToMP4(const std::filesystem::path& file, Reader reader, MP4Video video,
                                   Reporter& reporter);

} // namespace kestrova::VideoRecipes
