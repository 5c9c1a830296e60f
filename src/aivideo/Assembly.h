#pragma once
// Making the finished AI video from its planned scenes: a voice-over per scene, a time line
// that follows the voice, a model shot for every scene without media of the person's own,
// a background per scene (picture, clip or black), captions from the narration, optional
// music ducked under the voice, all rendered at 30 frames per second into one MP4 in the
// output folder. Runs on the calling thread and blocks.

#include "HelperRunner.h"
#include "ShotGeneration.h"
#include "Story.h"

#include "captions/CaptionStyle.h"
#include "captions/RenderJob.h"
#include "core/Reporter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::AIVideo {

struct AssemblySettings {
    std::string title; // names the file; "AI video" when blank
    std::string character;
    std::vector<std::filesystem::path> references; // for the scenes that show the character
    Style style = kStyles[0];
    captions::VideoAspect aspect = captions::VideoAspect::Vertical;
    VideoModel::ShotQuality quality = VideoModel::ShotQuality::Balanced;
    std::optional<std::string> voiceID; // none, or not installed: the synthesiser's choice
    float speed = 1;
    captions::CaptionLook look = captions::CaptionLook::vertical(captions::CaptionStyle::Highlight);
    std::optional<std::string> hook;
    std::optional<std::filesystem::path> music;
    float musicLevel = 0.3f; // the factor on the music before ducking and fades
};

// Returns the one video made. `onClip` hears of each model shot as it is ready. The model
// (`setup`) is asked only when a scene needs a shot. Throws KestrovaError "Plan the scenes
// first." for no scenes, the not-downloaded sentence when a shot is needed and the model is
// missing (both before anything is reported or written), and the errors of the voice, the
// shots, the media, the music and the renderer unchanged; Cancelled. The temporary
// soundtrack is removed on every path; model clips stay in their cache.
std::vector<std::filesystem::path> make(const std::vector<StoryScene>& scenes,
                                        const AssemblySettings& settings,
                                        const VideoModel::HelperSetup& setup,
                                        const VideoModel::ClipHandler& onClip, Reporter& reporter);

struct Span {
    double start = 0;
    double end = 0;
};

// The scenes' spans for their voices' sample counts at `rate` (0: a silent scene): a voiced
// scene lasts its voice + 0.5 s but at least 1.6 s, a silent one 3.0 s, one after another.
std::vector<Span> sceneSpans(const std::vector<size_t>& voiceSamples, double rate);

// Mixes music (looped; `right` may be the left again) into both channels at 44,100 Hz: ducked
// to 35 % under `voice`, times `level`, faded in over 0.6 s and out over 1.5 s; then scales
// both channels so that their peak is at most 0.98.
void mixMusic(std::vector<float>& left, std::vector<float>& right, const std::vector<float>& voice,
              const std::vector<float>& musicLeft, const std::vector<float>& musicRight,
              float level);

} // namespace kestrova::AIVideo
