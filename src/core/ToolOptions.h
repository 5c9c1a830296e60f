#pragma once
// The arguments of the tools' agent entries beside the option tables of core/Option.h (texts,
// files, times, lists, voice, language, caption look), the names several tools share, and a
// tool's record: its agent name, catalog tool, title, family and routing. The agent's schema
// and reader, the instructions and the chat take them from here.

#include "core/KestrovaError.h"
#include "core/Option.h"
#include "core/Strings.h"
#include "core/ToolID.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kestrova {

// A number of an option table with how the agent's schema states it: `required` when the
// call must pass it, `schemaMax` false when the schema names only the floor (the reader
// always holds both bounds).
struct NumberArgument {
    const NumberOption& option;
    bool required;
    bool schemaMax;
};

// A number with a floor and no ceiling, absent unless given (a length to aim at).
struct FloorNumberOption {
    std::string_view name;
    std::string_view label;
    double min;
    std::string_view help;
};

// The names of a list the agent chooses from when they are known only at run time.
using NamesFn = std::vector<std::string> (*)();

// A text, absent unless given; `values` (when set) are the names the schema offers.
struct TextOption {
    std::string_view name;
    std::string_view help;
    NamesFn values = nullptr;
    bool required = false;
    std::string_view label = {};         // the page's label, if it has such a control
    std::string (*describe)() = nullptr; // a help made at run time, in place of `help`
};

// A text that must be given and not blank.
struct RequiredTextOption {
    std::string_view name;
    std::string_view help;
};

// A time in seconds or as a clock ("1:05"), absent unless given.
struct TimeOption {
    std::string_view name;
    std::string_view help;
    bool required = false;
};

// One existing input file that must be given.
struct FileOption {
    std::string_view name;
    std::string_view help;
};

// One existing file, absent unless given.
struct OptionalFileOption {
    std::string_view name;
    std::string_view help;
    std::string_view label = {};
};

// At least one existing input file (a single "file" is taken too).
struct FilesOption {
    std::string_view name;
    std::string_view help;
};

// A list of texts (an array, or a text split at commas), absent unless given.
struct ListOption {
    std::string_view name;
    std::string_view help;
    NamesFn values = nullptr;
    bool required = false;
};

// A list of [start, end] ranges in seconds, absent unless given.
struct RangesOption {
    std::string_view name;
    std::string_view help;
};

// The person's own moments of a video: a list of {start, end, hook}.
struct MomentsOption {
    std::string_view name;
    std::string_view help;
};

// A list of times (numbers or clocks), at most `maxItems`.
struct TimesOption {
    std::string_view name;
    std::string_view help;
    int64_t maxItems;
};

// A spoken language of the recognisers; en-US when absent.
struct LanguageOption {
    std::string_view name;
    std::string_view help;
};

// A voice by identifier or name, or else the best voice of a language (the schema lists the
// language only when it has a help).
struct VoiceOption {
    std::string_view name;
    std::string_view help;
    std::string_view languageName;
    std::string_view languageHelp;
};

// The caption look's settings: all of them, or the lite pair (style and highlight colour).
struct LookOption {
    bool lite;
};

// A set of a choice's values, given by their names in any letter case.
template <typename T> struct SetOption {
    std::string_view name;
    std::string_view help;
    std::span<const Choice<T>> choices;

    // The values `names` name; refuses an unknown name with the list of the choices.
    std::set<T> pick(const std::vector<std::string>& names) const {
        std::set<T> result;
        for (const std::string& typed : names) {
            const std::string given = Strings::asciiLower(typed);
            const Choice<T>* match = nullptr;
            for (const Choice<T>& choice : choices) {
                if (choice.name == given) {
                    match = &choice;
                }
            }
            if (!match) {
                std::string list;
                for (const Choice<T>& choice : choices) {
                    list += std::string(list.empty() ? "" : ", ") + std::string(choice.name);
                }
                throw KestrovaError(std::string(name) + " can be: " + list + ".");
            }
            result.insert(match->value);
        }
        return result;
    }
};

// The names several tools' options share, each written once.
namespace OptionNames {
inline constexpr std::string_view aspect = "aspect";
inline constexpr std::string_view background = "background";
inline constexpr std::string_view bitrate = "bitrate_kbps";
inline constexpr std::string_view burn = "burn";
inline constexpr std::string_view captions = "captions";
inline constexpr std::string_view count = "count";
inline constexpr std::string_view end = "end";
inline constexpr std::string_view format = "format";
inline constexpr std::string_view hinglish = "hinglish";
inline constexpr std::string_view hookTitle = "hook_title";
inline constexpr std::string_view maxKB = "max_kb";
inline constexpr std::string_view mode = "mode";
inline constexpr std::string_view position = "position";
inline constexpr std::string_view quality = "quality";
inline constexpr std::string_view seconds = "seconds";
inline constexpr std::string_view speed = "speed";
inline constexpr std::string_view start = "start";
inline constexpr std::string_view theme = "theme";
inline constexpr std::string_view title = "title";
inline constexpr std::string_view width = "width";
} // namespace OptionNames

// The options every tool family shares, each written once.
namespace CommonOptions {
inline constexpr FileOption file{
    "file", "Path of the input file (absolute, ~ or relative to the current folder)."};
inline constexpr FilesOption files{"files", "Paths of the input files."};
inline constexpr FilesOption audioFiles{files.name, "Audio or video files."};
inline constexpr LanguageOption language{
    "language", "Spoken language, e.g. en-US, en-IN, hi-IN, es-ES. Default en-US."};
inline constexpr VoiceOption voice{
    "voice", "Voice identifier or name from list_voices.", "voice_language",
    "Or just a language (e.g. hi, es-MX); the best voice is chosen."};
inline constexpr TextOption outputFolder{
    "output_folder", "Where to save results. Default: the Kestrova output folder."};
inline constexpr LookOption look{false};
inline constexpr LookOption liteLook{true};
} // namespace CommonOptions

// Where a tool is listed: the families in listing order.
enum class ToolFamily { inspect, video, audio, photo, ai };

// The instructions' routing lines, in their order; a tool on none is not routed.
enum class RouteLine {
    none,
    edit,
    shorts,
    subtitles,
    publishing,
    notes,
    transcripts,
    scripts,
    generated,
    sound,
    video,
    audio,
    photos,
    lookups
};

// One tool as the agent, the instructions and the chat know it.
struct ToolRecord {
    std::string_view name;       // the agent's tool name
    std::optional<ToolID> id;    // the catalog tool its results are kept under; none for look-ups
    std::string_view title;      // the agent's title
    std::string_view clause;     // what the instructions route to it ("Keep one part")…
    std::string_view clauseTail; // …and what follows its name there, if anything
    ToolFamily family;
    RouteLine line = RouteLine::none;
    int place = 0; // its place on the line
};

} // namespace kestrova
