#pragma once
// Subtitles of one video: its speech recognised and cut into caption lines (or lines given
// as they are), then burned into a copy of the video in a caption look, written as side
// files (SRT, WebVTT, plain text), or both. Run on a worker thread.

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "pipelines/CaptionBurn.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::pipelines {

struct AutoSubtitlesOptions {
    using File = pipelines::SubtitleFile;
    static constexpr ToolRecord record{"add_subtitles",
                                       ToolID::autoSubtitles,
                                       "Add subtitles",
                                       "Subtitles or captions",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::subtitles,
                                       1};
    static constexpr BoolOption burn{OptionNames::burn, "Burn captions into the video", true,
                                     "Draw the captions into the video. Default true."};
    static constexpr BoolOption hinglish{
        OptionNames::hinglish,
        "Write Hindi in English letters (Hinglish), the way Reels are captioned", false,
        "Hindi speech written in English letters. Default false."};
    // The side files in the order they are offered and written.
    static constexpr std::array<Choice<File>, 3> fileChoices{{
        {"srt", "SRT", File::srt},
        {"vtt", "VTT", File::vtt},
        {"txt", "TXT", File::txt},
    }};
    static constexpr SetOption<File> files{
        CommonOptions::files.name, "Subtitle files to save. Default [srt, vtt].", fileChoices};
    static std::set<File> initialFiles() { return {File::srt, File::vtt}; }
    static constexpr OptionalFileOption subtitleFile{
        "subtitle_file", "The person's own SRT or VTT to burn in instead of transcribing."};
    // "auto" lets the writer word it.
    static constexpr TextOption hookTitle{OptionNames::hookTitle,
                                          "A title shown at the start: \"auto\" lets Kestrova "
                                          "write one, or the person's own words."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, burn, files, subtitleFile,
                        hookTitle, hinglish, CommonOptions::look);
    }
};

struct AutoSubtitlesRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
    bool hinglish = AutoSubtitlesOptions::hinglish.initial; // romanise the recognised lines
    // Lines used as they are (reviewed, or read from a subtitle file); none: recognised.
    std::optional<std::vector<Cue>> cues{};
    std::set<pipelines::SubtitleFile> files = AutoSubtitlesOptions::initialFiles();
    bool burn = AutoSubtitlesOptions::burn.initial;
    captions::CaptionLook look{};
    // The person's hook title; when blank and the look's hook title is on, one is written.
    std::string hook{};
};

struct AutoSubtitles {
    std::vector<std::filesystem::path> files; // burned video, SRT, WebVTT, plain text
    std::size_t lines = 0;
};

// The side files the names ask for, any letter case. Refuses any other name ("files can be:
// srt, vtt, txt.").
std::set<pipelines::SubtitleFile> subtitleFiles(const std::vector<std::string>& names);

// The hook title burned with `cues`: the request's own, trimmed, when not blank; else, under
// the look's hook-title switch, one written for the lines (which may be none); else none.
std::optional<std::string> hookTitle(const AutoSubtitlesRequest& request,
                                     const std::vector<Cue>& cues, const RunContext& context);

// The recognised caption lines of the request's file and its duration; fills the whole bar.
pipelines::CaptionLines subtitleLines(const AutoSubtitlesRequest& request, Reporter& reporter);

// The lines (the request's, else recognised over the first 0.4 of the bar) burned in and
// written as the request says. Refuses a request that makes nothing ("Nothing to make: set
// burn to true or ask for files.") before any work. The request is copied when the job
// starts. Throws KestrovaError or Cancelled.
AutoSubtitles addSubtitles(AutoSubtitlesRequest request, Reporter& reporter);

} // namespace kestrova::pipelines
