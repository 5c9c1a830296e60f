#pragma once
// Cut Audio: one part of a file's sound, with optional fades, in a chosen format or as an
// iPhone ringtone of up to 40 s, named with "cut" or "ringtone".

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/audio/AudioEdit.h"
#include "media/audio/AudioFormat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct CutAudioOptions {
    static constexpr ToolRecord record{
        "cut_audio", ToolID::cutAudio,  "Cut audio",      "Cut or ringtone",
        "",          ToolFamily::audio, RouteLine::audio, 3};
    static constexpr double ringtoneLimit = 40;    // seconds, the longest ringtone
    static constexpr double lengthWithoutEnd = 30; // seconds after the start, without an end
    // Fades take a quarter of the part, at most these seconds.
    static constexpr double longestFadeIn = 2;
    static constexpr double longestFadeOut = 3;

    // The agent may keep the kind of the file ("same") and names the M4R format "ringtone";
    // the page offers the six formats of AudioFormats::choices and starts on M4A.
    static constexpr std::array<Choice<std::optional<AudioFormat>>, 7> formats = [] {
        std::array<Choice<std::optional<AudioFormat>>, 7> all{};
        all[0] = {"same", "", std::nullopt};
        for (size_t i = 0; i < AudioFormats::choices.size(); ++i) {
            const Choice<AudioFormat>& choice = AudioFormats::choices[i];
            all[i + 1] = {choice.value == AudioFormat::m4r ? "ringtone" : choice.name, choice.label,
                          choice.value};
        }
        return all;
    }();
    static constexpr ChoiceOption<std::optional<AudioFormat>> format{
        "format", "Format", std::nullopt, formats, "Default: same as the input."};
    static constexpr AudioFormat pageFormat = AudioFormat::m4a;

    // Read as times (seconds or a clock time), not plain numbers; the end's initial counts
    // from the start.
    static constexpr NumberOption start{
        OptionNames::start, "Start", 0, 0, std::numeric_limits<double>::infinity(), "Start."};
    static constexpr NumberOption end{OptionNames::end,
                                      "End",
                                      lengthWithoutEnd,
                                      0,
                                      std::numeric_limits<double>::infinity(),
                                      "End."};
    static constexpr TimeOption startTime{start.name, start.help, true};
    static constexpr TimeOption endTime{end.name, end.help, true};
    static constexpr BoolOption fadeIn{"fade_in", "Fade in", false, "Default false."};
    static constexpr BoolOption fadeOut{"fade_out", "Fade out", false, "Default false."};
    // The page offers the bit rates of pipelines::qualities.
    static constexpr IntegerOption bitrate{
        OptionNames::bitrate, "Quality", 192, 32, 320, "For m4a/mp3/ringtone. Default 192."};

    // Beyond the ringtone limit. Selection ends are tenths typed or dragged; their difference
    // carries float noise (64.4 − 24.4 is a hair above 40), which must not count.
    static bool tooLongForRingtone(double length) { return length > ringtoneLimit + 1e-9; }
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, startTime, endTime, fadeIn, fadeOut, format, bitrate);
    }
};

struct CutAudioRequest {
    std::filesystem::path file{};
    // The length of the file's sound when known: the part ends there at the latest.
    std::optional<double> duration{};
    double start = CutAudioOptions::start.initial;
    std::optional<double> end{}; // none: CutAudioOptions::lengthWithoutEnd after the start
    bool fadeIn = CutAudioOptions::fadeIn.initial;
    bool fadeOut = CutAudioOptions::fadeOut.initial;
    // None: the kind of the file (AudioFormats::matching). M4R makes a ringtone.
    std::optional<AudioFormat> format = CutAudioOptions::format.initial;
    int64_t kbps = CutAudioOptions::bitrate.initial; // lossy formats only

    bool isRingtone() const { return format == AudioFormat::m4r; }
    AudioFormat outputFormat() const;
    // "ringtone" or "cut": the word the result is named with.
    std::string suffix() const;
};

struct CutAudioPart {
    AudioEdit edit;                  // the part and its fades
    std::optional<std::string> note; // why the part is shorter than asked
};

// The part a request cuts, held within the sound and a ringtone's 40 s. Refuses a start
// before 0 or past the end of the sound, and an end not after the start.
CutAudioPart cutPart(const CutAudioRequest& request);

struct CutAudioResult {
    std::filesystem::path file;
    std::optional<std::string> note;
};

CutAudioResult cutAudio(const CutAudioRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
