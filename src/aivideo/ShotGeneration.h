#pragma once
// Making the shots of a video with the local model: shots already in the clip cache are
// served at once; the rest go into one job that the helper first encodes and then renders,
// each finished shot turned into a cached clip the moment the helper reports it, while the
// status line tells the scene, the step and the time left (learning this computer's speed
// as it goes). Runs on the calling thread and blocks.

#include "HelperRunner.h"
#include "ShotJob.h"

#include "core/Reporter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrova::VideoModel {

// Told of every clip the moment it is ready (job id, clip file), on the calling thread.
using ClipHandler = std::function<void(const std::string&, const std::filesystem::path&)>;

// Returns every job's clip by job id; the clips are the cache files in the model folder's
// "clips", which outlive the run. The run's working folder ("work/<UUID>") is removed
// whatever happens; clips finished before a failure or cancel stay cached. Throws
// KestrovaError when the model isn't installed (before anything else), when a pending
// job's id is not a UUID, when the helper fails, or when it ends without a clip for every
// pending job; a clip writer's error; Cancelled.
std::map<std::string, std::filesystem::path>
generate(const HelperSetup& setup, const std::vector<SceneJob>& jobs, captions::VideoAspect aspect,
         ShotQuality quality, const ClipHandler& onClip, Reporter& reporter);

} // namespace kestrova::VideoModel
