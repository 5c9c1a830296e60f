#pragma once
// Compress Audio: every file's sound made small enough to send, as M4A or MP3, named with
// "compressed".

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioFormat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct CompressAudioOptions {
    static constexpr ToolRecord record{"compress_audio",
                                       ToolID::compressAudio,
                                       "Compress audio",
                                       "Smaller",
                                       "",
                                       ToolFamily::audio,
                                       RouteLine::audio,
                                       2};
    static constexpr std::array<Choice<AudioFormat>, 2> formats{{
        {AudioFormats::rawValue(AudioFormat::m4a), "M4A (better quality at the same size)",
         AudioFormat::m4a},
        {AudioFormats::rawValue(AudioFormat::mp3), "MP3 (plays on old players)", AudioFormat::mp3},
    }};
    static constexpr ChoiceOption<AudioFormat> format{OptionNames::format, "Format",
                                                      AudioFormat::m4a, formats, "Default m4a."};
    // The page's sizes, in its order; the agent passes any whole number in the range.
    static constexpr std::array<Choice<int64_t>, 4> sizes{{
        {"", "Small · 64 kbps (speech)", 64},
        {"", "Medium · 96 kbps", 96},
        {"", "Music · 128 kbps", 128},
        {"", "Tiny · 32 kbps (voice notes)", 32},
    }};
    static constexpr IntegerOption bitrate{OptionNames::bitrate, "Size", 64, 24, 192,
                                           "Default 64."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::audioFiles, bitrate, format);
    }
};

struct CompressAudioRequest {
    std::vector<std::filesystem::path> files;
    AudioFormat format = CompressAudioOptions::format.initial;
    int64_t kbps = CompressAudioOptions::bitrate.initial;
};

// Compresses every file in turn (a smaller rate is tried when a result comes out bigger
// than its file) and returns the results in the files' order; stops at the first failure.
std::vector<std::filesystem::path> compressAudio(const CompressAudioRequest& request,
                                                 Reporter& reporter);

} // namespace kestrova::pipelines
