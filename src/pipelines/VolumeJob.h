#pragma once
// Change Volume: louder or quieter by a gain, as loud as possible, or podcast loudness. Audio
// comes back as the same kind of file; a video keeps its picture and only its sound changes.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioEdit.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::pipelines {

enum class VolumeMode { boost, peak, podcast };

// The settings of the job, for the agent's schema and the page's controls.
struct VolumeOptions {
    static constexpr ToolRecord record{"change_volume",
                                       ToolID::boostVolume,
                                       "Change volume",
                                       "Louder or quieter",
                                       "",
                                       ToolFamily::audio,
                                       RouteLine::audio,
                                       4};
    static constexpr std::array<Choice<VolumeMode>, 3> modes{{
        {"gain", "Boost by amount", VolumeMode::boost},
        {"peak", "As loud as possible", VolumeMode::peak},
        {"podcast", "Podcast loudness (−16 LUFS)", VolumeMode::podcast},
    }};
    // The agent picks the mode with the two switches below instead of a name.
    static constexpr ChoiceOption<VolumeMode> mode{OptionNames::mode, "", VolumeMode::boost, modes,
                                                   ""};
    static constexpr NumberOption gain{"gain_db",
                                       "Gain",
                                       6,
                                       -12,
                                       20,
                                       "Decibels, -12 to 20. +6 is about twice as loud. "
                                       "Default 6."};
    static constexpr BoolOption limiter{"limiter", "Prevent clipping (soft limiter)", true,
                                        "Soft-limit peaks so it never clips. Default true."};
    static constexpr BoolOption normalize{
        "normalize", "", false, "As loud as possible without clipping (ignores gain_db)."};
    static constexpr BoolOption podcastLoudness{
        "podcast_loudness", "", false,
        "Set loudness to −16 LUFS like podcasts and streaming (ignores gain_db)."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::audioFiles, gain, normalize, podcastLoudness, limiter);
    }
};

struct VolumeRequest {
    std::vector<std::filesystem::path> files; // already readable by the media layer
    VolumeMode mode = VolumeOptions::mode.initial;
    double gainDB = VolumeOptions::gain.initial; // used in the boost mode only
    bool limiter = VolumeOptions::limiter.initial;

    AudioEdit edit() const;
    // "louder", "quieter" or "normalized": the word the results are named with.
    std::string suffix() const;
};

// Changes every file in turn and returns the results in the files' order; stops at the
// first failure ("This video has no sound." for a video without sound).
std::vector<std::filesystem::path> changeVolume(const VolumeRequest& request, Reporter& reporter);

// One file: audio back as the same kind of file; a video with its picture copied and only
// its sound rendered again and put back where it started.
std::filesystem::path changeVolume(const std::filesystem::path& file, const AudioEdit& edit,
                                   const std::string& suffix, Reporter& reporter);

} // namespace kestrova::pipelines
