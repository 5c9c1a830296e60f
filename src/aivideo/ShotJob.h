#pragma once
// What one generated shot is: its request, the three qualities, the shot size for each frame
// shape, the frame count for a scene's time on screen, the negative prompt, and the clip
// cache, where a finished shot is named by a digest of everything that decides its picture.
// Pure but for the file facts of reference pictures; any thread.

#include "VideoModelFolder.h"
#include "captions/RenderJob.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::VideoModel {

// Shots play at the model's frame rate.
inline constexpr int kShotFps = fps;

enum class ShotQuality { Fast = 1, Balanced, Best };

inline constexpr std::array<ShotQuality, 3> kShotQualities{ShotQuality::Fast, ShotQuality::Balanced,
                                                           ShotQuality::Best};

// "Fast", "Balanced", "Best" (also the stored setting).
std::string_view qualityId(ShotQuality quality);
// Exactly one of the three ids, letter case included; none otherwise.
std::optional<ShotQuality> qualityFromId(std::string_view id);
// Denoising steps per shot: 12, 20, 30.
int qualitySteps(ShotQuality quality);
// The help text shown with the choice.
std::string_view qualityBlurb(ShotQuality quality);

// One shot to make.
struct SceneJob {
    std::string id;     // the scene's UUID as text: names its frame folder and its result
    std::string prompt; // the shot prompt
    int frames = 33;    // 33, 49, 65 or 81 (shotFrames)
    std::vector<std::filesystem::path> references; // pictures of the main character
    int64_t seed = 0;
};

struct ShotSize {
    int width = 0;
    int height = 0;
};

// 480 × 832 vertical, 624 × 624 square, 832 × 480 wide.
ShotSize shotSize(captions::VideoAspect aspect);

// The frame count of the shot for a scene on screen `seconds`: 33 up to 2.2 s, 49 up to
// 3.2 s, 65 up to 4.2 s, else 81.
int shotFrames(double seconds);

// The negative prompt of every shot.
extern const std::string_view kNegativePrompt;

// The 24 lower-case hexadecimal digits naming the finished shot of `job` in the clip cache:
// a SHA-256 of the model revision, prompt, frames, size, steps, seed, negative prompt and
// each reference's path, modification time and size (a missing one counts 0.0 and 0). The
// job's id takes no part.
std::string cacheKey(const SceneJob& job, captions::VideoAspect aspect, ShotQuality quality,
                     std::string_view revision);

// "<clipsFolder>/<key>.mp4" when something is there, else none. The file is not opened.
std::optional<std::filesystem::path> cachedClip(const std::filesystem::path& clipsFolder,
                                                std::string_view key);

} // namespace kestrova::VideoModel

namespace kestrova::VideoModel {

// Whether `id` is a UUID in its string form (8-4-4-4-12 hexadecimal digits, either case):
// only such an id may name a folder of shots or scenes.
bool isSceneId(std::string_view id);

} // namespace kestrova::VideoModel
