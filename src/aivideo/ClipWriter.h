#pragma once
// Turns a folder of numbered JPEG frames, as the video model leaves a finished shot, into
// one H.264 clip at 16 frames per second. The clip is written under a hidden partial name
// beside `target` and moved onto it only when complete, so an existing clip there stays as
// it was until then, and the partial is removed on every failure and on cancel. The frame
// folder is not changed. One call per thread; calls with different targets may overlap.

#include "core/RunContext.h"

#include <filesystem>

namespace kestrova::VideoModel {

// Frames are the folder's ".jpg" files (exactly, lower case) in file-name order; the first
// one's size is the clip's (each later frame is scaled to it); a later frame that cannot be
// decoded leaves the one before it on screen one frame longer. Throws KestrovaError "The
// video model didn't make any frames." when there is no frame or the first cannot be
// decoded, the encoder's or the file system's error, or Cancelled.
void writeClip(const std::filesystem::path& frames, const std::filesystem::path& target,
               const RunContext& context);

} // namespace kestrova::VideoModel
