#pragma once
// Vocal Remover: a stereo song split into its instrumental and its vocals, as audio files in
// a chosen format (a video gives audio files too).

#include "Stems.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/AudioFormat.h"
#include "media/audio/STFT.h"

#include <array>
#include <filesystem>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct VocalRemoverOptions {
    static constexpr ToolRecord record{"vocal_remover",
                                       ToolID::vocalRemover,
                                       "Vocal remover",
                                       "Karaoke or stems",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::sound,
                                       3};
    static constexpr BoolOption instrumental{"instrumental", "Instrumental (karaoke / minus one)",
                                             true, "Default true."};
    static constexpr BoolOption vocals{"vocals", "Vocals only (acapella)", true, "Default true."};
    // Every audio format but the ringtone; the page titles them by AudioFormats::title.
    static constexpr std::array<Choice<AudioFormat>, 5> formats{{
        {"m4a", "", AudioFormat::m4a},
        {"mp3", "", AudioFormat::mp3},
        {"wav", "", AudioFormat::wav},
        {"aiff", "", AudioFormat::aiff},
        {"flac", "", AudioFormat::flac},
    }};
    static constexpr ChoiceOption<AudioFormat> format{OptionNames::format, "", AudioFormat::m4a,
                                                      formats, "Default m4a."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, instrumental, vocals, format);
    }
};

struct VocalRemoverRequest {
    std::filesystem::path file; // read by the media layer as it is
    bool instrumental = VocalRemoverOptions::instrumental.initial;
    bool vocals = VocalRemoverOptions::vocals.initial;
    AudioFormat format = VocalRemoverOptions::format.initial;
};

// Reads the sound as two channels, refuses mono, separates the centre (the voice) from the
// sides and writes the chosen stems: the instrumental as separated, the vocals scaled to a
// 0.95 peak. Returns them instrumental first; with neither chosen, none. Both appear
// together or not at all. Throws KestrovaError or Cancelled.
std::vector<std::filesystem::path> removeVocals(const VocalRemoverRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

// Refuses sound that is not two channels ("This needs stereo audio.") or whose channels are
// practically the same, below a 1 % side ratio (the mono sentence). Silence and an empty
// recording pass.
void checkStereo(const Channels& channels);
// The same for sound read in blocks, in a pass of its own that also keeps the sound in
// `spool` for the work after it; the side ratio is taken at the step the expected length
// gives.
void checkStereo(AudioEngine::BlockReader& sound, Spool& spool, const ProgressFunction& progress);

} // namespace kestrova::pipelines
