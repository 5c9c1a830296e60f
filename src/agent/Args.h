#pragma once
// The arguments of one tool call, read through validating readers: every reader refuses a
// bad value with a sentence (KestrovaError), never clamps it. A key that is missing and a
// key whose value is null are both "absent".

#include "core/KestrovaError.h"
#include "core/Strings.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "pipelines/AIPipelines.h"

#include <nlohmann/json.hpp>

#include <set>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::captions {
struct CaptionLook;
}

namespace kestrova::agent {

// An opaque sRGB colour, each channel 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const Color&) const = default;
};

// The shortest decimal text that reads back to `value`, always with a decimal point
// (2 → "2.0", 0.4 → "0.4", 100000 → "100000.0").
std::string decimalText(double value);

// `text` with the ASCII letters in lower or upper case (option names and ids are ASCII).
using Strings::asciiLower;
using Strings::asciiUpper;

class Args {
public:
    // `arguments` is the call's "arguments" object (an empty object when absent).
    explicit Args(nlohmann::json arguments);

    // "output_folder" resolved, created and checked writable; none when absent or blank.
    // Throws KestrovaError "Can't write to <path>." when it cannot be used.
    std::optional<std::filesystem::path> outputFolder() const;

    const nlohmann::json& raw() const noexcept { return m_arguments; }

    bool has(const std::string& key) const;
    // Any present value as text: numbers in decimal, booleans as 1 and 0. Not trimmed.
    // Refused over the key's textLimit.
    std::optional<std::string> string(const std::string& key) const;
    // string() trimmed; refuses when absent or blank.
    std::string text(const std::string& key) const;
    // A number or a string that is wholly a number; a Boolean is refused.
    std::optional<double> number(const std::string& key) const;
    // number() or the default, which must lie in lower…upper (bounds included).
    double number(const std::string& key, double fallback, double lower, double upper) const;
    // number() in lower…upper, or none when absent.
    std::optional<double> numberIn(const std::string& key, double lower, double upper) const;
    // number() rounded half away from zero, or the default; must lie in lower…upper.
    int64_t integer(const std::string& key, int64_t fallback, int64_t lower, int64_t upper) const;
    // number() cut toward zero to a whole number in lower…upper, or none when absent.
    std::optional<int64_t> wholeNumber(const std::string& key, int64_t lower, int64_t upper) const;
    bool boolean(const std::string& key, bool fallback) const;
    // A spoken language of the speech list by id or name ("_" read as "-", any case), else
    // the first whose id starts with the text and "-"; en-US when absent. Refuses others.
    SpeechLanguage language(const std::string& key) const;
    // An array's elements as text, or a string split at commas (pieces trimmed, empty dropped).
    std::optional<std::vector<std::string>> strings(const std::string& key) const;
    // The most characters the text of `key` may hold: the long texts (a script, a text to
    // speak) kLongTextLimit, short ones such as a title or a topic a few hundred, anything
    // else (paths, names) 4,096.
    static int64_t textLimit(const std::string& key);
    static constexpr int64_t kLongTextLimit = 10'000;
    // The most items one list argument may hold.
    static constexpr size_t kListLimit = 10'000;
    // Refuses the first text or list among the arguments that is over its limit, so a call
    // is refused before any of its work starts, whatever order its tool reads them in.
    void checkSizes() const;
    // Refuses `text` with a sentence naming the limit when it is longer than the key's.
    static void checkLength(const std::string& key, std::string_view text);
    // Seconds (a number, or a clock time such as "1:05"); none when absent.
    std::optional<double> time(const std::string& key) const;
    // One JSON value as seconds: a number of any sign, or "[[h:]m:]s"; none otherwise.
    static std::optional<double> seconds(const nlohmann::json& value);

    // The value of the first option whose name matches the text, ignoring letter case.
    template <typename T>
    T choice(const std::string& key, const std::vector<std::pair<std::string, T>>& options,
             T fallback) const {
        const auto given = string(key);
        if (!given) {
            return fallback;
        }
        const std::string wanted = asciiLower(*given);
        std::string names;
        for (const auto& [name, value] : options) {
            if (asciiLower(name) == wanted) {
                return value;
            }
            names += (names.empty() ? "" : ", ") + name;
        }
        throw KestrovaError("“" + key + "” must be one of: " + names + ".");
    }

    // An option of a request's table: its value or its default, refused outside its range
    // or its choices like the readers above.
    double read(const NumberOption& option) const {
        return number(std::string(option.name), option.initial, option.min, option.max);
    }
    int64_t read(const IntegerOption& option) const {
        return integer(std::string(option.name), option.initial, option.min, option.max);
    }
    bool read(const BoolOption& option) const {
        return boolean(std::string(option.name), option.initial);
    }
    template <typename T> T read(const ChoiceOption<T>& option) const {
        std::vector<std::pair<std::string, T>> names;
        for (const Choice<T>& choice : option.choices) {
            names.emplace_back(choice.name, choice.value);
        }
        return choice(std::string(option.name), names, option.initial);
    }
    double read(const NumberArgument& argument) const { return read(argument.option); }
    std::optional<double> read(const FloorNumberOption& option) const {
        return number(std::string(option.name));
    }
    std::optional<std::string> read(const TextOption& option) const {
        return string(std::string(option.name));
    }
    std::string read(const RequiredTextOption& option) const {
        return text(std::string(option.name));
    }
    std::optional<double> read(const TimeOption& option) const {
        return time(std::string(option.name));
    }
    std::filesystem::path read(const FileOption& option) const {
        return file(std::string(option.name));
    }
    std::optional<std::filesystem::path> read(const OptionalFileOption& option) const {
        return optionalFile(std::string(option.name));
    }
    std::vector<std::filesystem::path> read(const FilesOption& option) const {
        return files(std::string(option.name));
    }
    std::optional<std::vector<std::string>> read(const ListOption& option) const {
        return strings(std::string(option.name));
    }
    std::optional<std::vector<SecondsRange>> read(const RangesOption& option) const {
        return ranges(std::string(option.name));
    }
    SpeechLanguage read(const LanguageOption& option) const {
        return language(std::string(option.name));
    }
    template <typename T> std::optional<std::set<T>> read(const SetOption<T>& option) const {
        if (const auto names = strings(std::string(option.name))) {
            return option.pick(*names);
        }
        return std::nullopt;
    }
    // The voice identifier the call asks for: the voice as an identifier or as a voice's name
    // (any letter case), else the best voice of the voice language or `fallbackLanguage`;
    // none when neither is given. Refuses a voice or language that has no installed voice.
    std::optional<std::string> read(const VoiceOption& option,
                                    const std::optional<std::string>& fallbackLanguage) const;
    // The caption look the call asks for over `base`; an unknown style, position, size or
    // font is refused with the choices.
    captions::CaptionLook read(const LookOption& option, const captions::CaptionLook& base) const;

    // A path: trimmed, "~" expanded, made absolute against the current folder, "." and ".."
    // removed lexically (links are not resolved). Refuses one holding a control character
    // (a NUL above all).
    static std::filesystem::path path(const std::string& text);
    // path() that must name an existing readable file.
    static std::filesystem::path existing(const std::string& text);
    std::filesystem::path file(const std::string& key) const;
    std::optional<std::filesystem::path> optionalFile(const std::string& key) const;
    // The files of `key`, else the single file; at least one.
    std::vector<std::filesystem::path> files(const std::string& key) const;
    // A list of [start, end] pairs (or {"start", "end"} objects), 0 ≤ start < end, in the
    // given order; none when absent.
    std::optional<std::vector<SecondsRange>> ranges(const std::string& key) const;
    // "#RRGGBB", "RRGGBB" or a colour name; none when absent or blank.
    std::optional<Color> color(const std::string& key) const;

private:
    const nlohmann::json* value(const std::string& key) const;

    nlohmann::json m_arguments;
};

} // namespace kestrova::agent
