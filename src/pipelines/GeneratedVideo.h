#pragma once
// A generated video written out: the frames of a render job drawn a few at a time on
// workers, encoded in order, then the sound copied in beside the picture.

#include "captions/RenderJob.h"
#include "core/Reporter.h"

#include <filesystem>
#include <optional>

namespace kestrova::TavroPipelines {

// Writes the job as an H.264 MP4 (High profile, W × H × 4 bits per second) to
// `destination`, with the sound of `audio` when given: the picture's length wins (longer
// sound is cut, shorter sound leaves the end silent). Progress runs to 0.95 while frames
// are written; the status "Adding sound…" follows. Cancellable between frames. The
// destination is replaced only when everything succeeded; the temporary files are removed
// on every path. Throws KestrovaError or Cancelled.
void renderVideo(const captions::RenderJob& job, const std::optional<std::filesystem::path>& audio,
                 const std::filesystem::path& destination, Reporter& reporter);

} // namespace kestrova::TavroPipelines
