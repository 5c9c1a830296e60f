#pragma once
// Music Mixer: the voice of a stereo soundtrack kept alone, with its music turned down,
// with the music dipping under speech, or with the person's own track under it; the
// separated voice and music may be saved as files of their own. A video keeps its picture.

#include "core/Reporter.h"
#include "core/ToolOptions.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

enum class MusicMode { voiceOnly, lower, duck, replace };

// The settings of the job, for the agent's schema and the page's controls.
struct MusicMixerOptions {
    static constexpr ToolRecord record{"remove_music",
                                       ToolID::removeMusic,
                                       "Remove or mix music",
                                       "Background music",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::sound,
                                       2};
    static constexpr std::array<Choice<MusicMode>, 4> modes{{
        {"voice_only", "Voice only", MusicMode::voiceOnly},
        {"lower", "Turn music down", MusicMode::lower},
        {"duck", "Dip under speech", MusicMode::duck},
        {"replace", "Use my own track", MusicMode::replace},
    }};
    static constexpr ChoiceOption<MusicMode> mode{
        OptionNames::mode, "", MusicMode::voiceOnly, modes,
        "voice_only (default), lower, duck (music dips while someone speaks), replace (with "
        "track)."};
    // The page relabels the row per mode and lets the track go from 0.05 to 1.
    static constexpr NumberOption level{
        "level", "Music level", 0.25,
        0.02,    0.8,           "Music level for lower/duck/replace, 0.02–0.8. Default 0.25."};
    static constexpr OptionalFileOption track{"track", "Music file for mode replace.",
                                              "Your track"};
    static constexpr BoolOption duckTrack{
        "duck_track", "Dip the track under speech", true,
        "For replace: the new music dips under speech. Default true."};
    static constexpr BoolOption saveStems{
        "save_stems", "Also save the voice and the music as separate files", false,
        "Also save the voice and music as separate files. Default false."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, mode, level, track, duckTrack, saveStems);
    }
};

struct MusicMixerRequest {
    std::filesystem::path file; // already readable by the media layer
    MusicMode mode = MusicMixerOptions::mode.initial;
    // The music's factor in lower, its ducked factor in duck, the track's factor in replace.
    float level = static_cast<float>(MusicMixerOptions::level.initial);
    std::optional<std::filesystem::path> track = std::nullopt; // used in replace only
    bool duckTrack = MusicMixerOptions::duckTrack.initial;
    bool saveStems = MusicMixerOptions::saveStems.initial;

    // "voice only", "less music", "music ducked" or "new music".
    std::string suffix() const;
};

// Separates voice and music of a stereo soundtrack, mixes them by mode, scales the mix to a
// 0.95 peak and delivers it; with saveStems also writes the voice (peak-scaled) and the
// music. Returns the result, then the voice and music files. A failure leaves none of them.
// Throws KestrovaError (mono sound, replace without a track, a track without sound) or
// Cancelled.
std::vector<std::filesystem::path> mixMusic(const MusicMixerRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
