#pragma once
// The six output formats of the audio tools, and the rules that fix what a converter
// writes for each: the encoder settings and the output rate/channel layout.

#include "core/Option.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kestrova {

// Declaration order is the order of allCases and of every picker; the raw value is the
// case name, which is also the file extension.
enum class AudioFormat { m4a, mp3, wav, aiff, flac, m4r };

namespace AudioFormats {

inline constexpr std::array<AudioFormat, 6> allCases{AudioFormat::m4a,  AudioFormat::mp3,
                                                     AudioFormat::wav,  AudioFormat::aiff,
                                                     AudioFormat::flac, AudioFormat::m4r};

// Every format under its raw value (the agent's name) and its title (the pickers' label),
// in declaration order: the one table both doors name formats from.
inline constexpr std::array<Choice<AudioFormat>, 6> choices{{
    {"m4a", "M4A (AAC)", AudioFormat::m4a},
    {"mp3", "MP3", AudioFormat::mp3},
    {"wav", "WAV", AudioFormat::wav},
    {"aiff", "AIFF", AudioFormat::aiff},
    {"flac", "FLAC", AudioFormat::flac},
    {"m4r", "iPhone ringtone (M4R)", AudioFormat::m4r},
}};
static_assert([] {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value != AudioFormat(i)) {
            return false;
        }
    }
    return true;
}());
// Every format but the ringtone, for the tools that make no ringtones.
inline constexpr std::span<const Choice<AudioFormat>> withoutRingtone =
    std::span<const Choice<AudioFormat>>(choices).first(5);

constexpr std::string_view rawValue(AudioFormat format) {
    return choices[size_t(format)].name;
}
// Exactly the six raw values (lower case, no dot); anything else gives none.
std::optional<AudioFormat> fromRawValue(std::string_view raw);
constexpr std::string_view title(AudioFormat format) {
    return choices[size_t(format)].label;
}
bool isLossy(AudioFormat format);
// MP3 is encoded in-process, so no format depends on the ffmpeg program; both stay as
// the questions screens ask.
bool needsFFmpeg(AudioFormat format);
bool isUsable(AudioFormat format);

// The output format that keeps the kind of `file`, by its lower-case extension: wav/wave
// → wav, aif/aiff/aifc → aiff, flac → flac, mp3 → mp3, anything else → m4a.
AudioFormat matching(const std::filesystem::path& file);

} // namespace AudioFormats

} // namespace kestrova
