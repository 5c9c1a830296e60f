#pragma once
// Internal to the video engine: the facts of a source read once per operation and handed
// to each of its steps, so that one run opens a file for its facts only once.

#include "VideoEngine.h"

#include "core/KestrovaError.h"
#include "media/MediaProbe.h"

namespace kestrova::VideoEngine {

// The facts of `file`, which holds a readable video within the picture limit. Throws
// KestrovaError ("“name” has no video that Kestrova can read.", the limit's sentence) or
// Cancelled.
media::MediaFacts videoFacts(const std::filesystem::path& file, const RunContext& context);

// The refusal of a range that keeps nothing of a video of `duration` seconds.
KestrovaError rangeRefusal(double duration);

// The VideoInfo of facts read from `file` (its size counts in the bit rate).
VideoInfo infoOf(const media::MediaFacts& facts, const std::filesystem::path& file);

// transcode() of a source whose facts are already read.
void transcode(const media::MediaFacts& facts, const std::filesystem::path& source,
               const std::filesystem::path& destination, const EncodeSettings& settings,
               Reporter& reporter);

// keepRateNear() of a source whose facts are already read.
void keepRateNear(const VideoInfo& source, const std::filesystem::path& result, double allow,
                  Reporter& reporter);

} // namespace kestrova::VideoEngine
