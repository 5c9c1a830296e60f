#pragma once
// Convert Audio (and Extract Audio): every file's sound written again in another format,
// named like its file with only the extension changed.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioFormat.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct ConvertAudioOptions {
    static constexpr ToolRecord record{"convert_audio",
                                       ToolID::convertAudio,
                                       "Convert or extract audio",
                                       "Audio: convert or extract from video",
                                       "",
                                       ToolFamily::audio,
                                       RouteLine::audio,
                                       1};
    static constexpr ChoiceOption<AudioFormat> format{
        OptionNames::format, "Format", AudioFormat::m4a, AudioFormats::withoutRingtone,
        "Default m4a."};
    // The page offers the bit rates of pipelines::qualities.
    static constexpr IntegerOption bitrate{OptionNames::bitrate,       "Quality", 192, 32, 320,
                                           "For m4a/mp3. Default 192."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::audioFiles, format, bitrate);
    }
};

struct ConvertAudioRequest {
    std::vector<std::filesystem::path> files;
    AudioFormat format = ConvertAudioOptions::format.initial;
    int64_t kbps = ConvertAudioOptions::bitrate.initial; // lossy formats only
};

// Converts every file in turn and returns the results in the files' order; stops at the
// first failure.
std::vector<std::filesystem::path> convertAudio(const ConvertAudioRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
