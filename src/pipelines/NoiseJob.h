#pragma once
// Noise Remover: mains hum and background noise taken out of the sound of a video or audio
// file; the studio strength also shapes the voice and sets podcast loudness. A video keeps
// its picture and only its sound changes.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/DSP.h"

#include <array>
#include <filesystem>
#include <string>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct NoiseOptions {
    static constexpr ToolRecord record{"remove_noise",
                                       ToolID::noiseRemover,
                                       "Remove noise",
                                       "Noise or hum",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::sound,
                                       1};
    static constexpr std::array<Choice<DSP::Strength>, 4> strengths{{
        {"light", "Light", DSP::Strength::light},
        {"voice", "Voice", DSP::Strength::medium},
        {"strong", "Strong", DSP::Strength::strong},
        {"studio", "Studio voice", DSP::Strength::studio},
    }};
    static constexpr ChoiceOption<DSP::Strength> strength{
        "strength", "Strength", DSP::Strength::medium, strengths,
        "light: gentle, keeps music natural. voice (default): talks, vlogs, podcasts. strong: "
        "very noisy recordings. studio: studio-voice polish."};
    static constexpr auto arguments() { return std::tie(CommonOptions::file, strength); }
};

struct NoiseRequest {
    std::filesystem::path file; // already readable by the media layer
    DSP::Strength strength = NoiseOptions::strength.initial;

    // "studio voice" or "clean": the word the result is named with.
    std::string suffix() const;
};

// Reads the sound with its own channels, removes hum (announcing its frequency) and noise,
// shapes the voice at the studio strength and delivers the result beside the input's kind.
// Throws KestrovaError or Cancelled; nothing is written before the sound is finished.
std::filesystem::path removeNoise(const NoiseRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

// The studio chain on every channel alike: rumble cut at 80 Hz, a quarter more presence
// above 2 kHz, 3:1 compression above −26 dBFS, then −16 LUFS through the soft limiter
// (measured again and corrected once more when it misses by more than 0.3 LU). Silence and
// sound too short to measure skip the loudness step. Same channel count and length.
Channels studioVoice(const Channels& channels, double rate);

} // namespace kestrova::pipelines
