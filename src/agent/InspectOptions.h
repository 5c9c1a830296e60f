/*
 * Declares, for each look-up tool, a constant record and the options it accepts, with defaults and
 * ranges kept beside the help text. Each arguments() ties its options into a tuple of references,
 * which works in constant expressions because the options are static members. Args::read has
 * overloads for option types used here, such as IntegerOption, ChoiceOption and TimeOption, and
 * refuses bad values instead of adjusting them.
 */
#pragma once
// The look-up tools' arguments: they read files and answer in text, keeping nothing.

#include "core/ToolOptions.h"

#include <array>

namespace kestrova::agent {

struct InspectMediaOptions {
    static constexpr ToolRecord record{"inspect_media",
                                       std::nullopt,
                                       "Inspect media",
                                       "Learn about a file",
                                       "",
                                       ToolFamily::inspect,
                                       RouteLine::lookups,
                                       1};
    static constexpr auto arguments() { return std::tie(CommonOptions::files); }
};

struct GetTranscriptOptions {
    static constexpr ToolRecord record{"get_transcript",
                                       std::nullopt,
                                       "Get transcript",
                                       "A question about what's said, or finding a moment",
                                       "",
                                       ToolFamily::inspect,
                                       RouteLine::transcripts,
                                       2};
    enum class Detail { Sentences, Captions, Words, Plain };
    // Args::read matches these names in any letter case, so "Words" gives Detail::Words, and lists
    // them when it refuses a text. Keep the array size equal to the entries: a larger one would
    // add a choice with an empty name.
    static constexpr std::array<Choice<Detail>, 4> details{{
        {"sentences", "", Detail::Sentences},
        {"captions", "", Detail::Captions},
        {"words", "", Detail::Words},
        {"plain", "", Detail::Plain},
    }};
    // The default is stated here and again in the help text, so change both together.
    static constexpr ChoiceOption<Detail> detail{
        "detail", "", Detail::Sentences, details,
        "sentences (default): one line per sentence with start\u2013end seconds. captions: short "
        "subtitle lines. words: every word with its start time, for exact cuts (more tokens). "
        "plain: text only, fewest tokens."};
    // Args::time takes seconds or a clock time, so 65 and "1:05" mean the same; absent gives none,
    // not 0.
    static constexpr TimeOption from{"from", "Only from this time."};
    static constexpr TimeOption to{"to", "Only up to this time."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, detail, from, to);
    }
};

struct PreviewOptions {
    static constexpr ToolRecord record{"preview",
                                       std::nullopt,
                                       "Preview frames",
                                       "Look at frames",
                                       " (a small contact sheet)",
                                       ToolFamily::inspect,
                                       RouteLine::lookups,
                                       2};
    static constexpr IntegerOption count{
        OptionNames::count, "", 6, 1, 12, "Frames to show from a video, spread evenly. Default 6."};
    // contactSheet uses these times in place of `count` whenever the list isn't empty.
    static constexpr TimesOption times{"times",
                                       "Exact times to show instead of spreading them evenly.", 12};
    static constexpr IntegerOption width{
        OptionNames::width, "", 320, 160, 480, "Width of each frame in pixels. Default 320."};
    static constexpr auto arguments() { return std::tie(CommonOptions::file, count, times, width); }
};

struct ListVoicesOptions {
    static constexpr ToolRecord record{"list_voices",      std::nullopt, "List voices", "", "",
                                       ToolFamily::inspect};
    // Shares only the name of the common language option. As a TextOption it yields the raw text,
    // or none when absent, where Args::language would fall back to en-US.
    static constexpr TextOption language{CommonOptions::language.name,
                                         "Language code or prefix, e.g. en, en-GB, hi, es."};
    static constexpr auto arguments() { return std::tie(language); }
};

} // namespace kestrova::agent
