/*
 * Turns the loosely typed arguments of a tool call into checked values and builds the schema text
 * that tells the agent which values exist. The same name tables feed both sides: their keys go
 * into the schema, and their pairs are what the arguments are matched against, so a name added to
 * a table is advertised and accepted together. Bad input ends in a KestrovaError whose sentence
 * says what to do next. The tables and the caption-look schema are built on first use and then
 * shared by reference for the life of the program.
 */
#include "ToolHelpers.h"

#include "agent/AgentTool.h"
#include "core/FileRead.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"
#include "pipelines/ReelJob.h"

#include <cmath>

namespace kestrova::agent {

namespace fs = std::filesystem;

std::string oneDecimal(double value) {
    return Format::decimals(value, 1);
}

std::string twoDecimals(double value) {
    return Format::decimals(value, 2);
}

// The table is a function-local static, so callers may keep the reference. Its order follows
// AudioFormats::withoutRingtone.
const std::vector<std::pair<std::string, AudioFormat>>& audioFormats() {
    static const std::vector<std::pair<std::string, AudioFormat>> table = [] {
        std::vector<std::pair<std::string, AudioFormat>> result;
        for (const Choice<AudioFormat>& choice : AudioFormats::withoutRingtone) {
            result.emplace_back(std::string(choice.name), choice.value);
        }
        return result;
    }();
    return table;
}

AudioFormat audioFormat(const Args& args, const std::string& key, AudioFormat fallback) {
    const AudioFormat format = args.choice(key, audioFormats(), fallback);
    // The fallback passes through this check too, so a call that names no format can still be
    // refused when its default can't be written here.
    if (!AudioFormats::isUsable(format)) {
        throw KestrovaError("MP3 needs " + FFmpegProgram::withInstallCommand() +
                            ". M4A plays everywhere and sounds as good; use format \"m4a\".");
    }
    return format;
}

AudioFormat audioFormat(const Args& args, const ChoiceOption<AudioFormat>& option) {
    // The option's own choices may be fewer than the five; its list refuses the rest.
    args.read(option);
    return audioFormat(args, std::string(option.name), option.initial);
}

// An explicit voice wins over any language. It is tried first as an exact identifier, then without
// regard to ASCII case as a name or short identifier, and the first installed match is taken.
// Without a voice, the language argument or else the fallback picks the default voice for that
// language. No voice and no language gives none, which is not an error; a voice or language that
// matches nothing is.
std::optional<std::string> Args::read(const VoiceOption& option,
                                      const std::optional<std::string>& fallbackLanguage) const {
    const std::string given =
        Strings::trimmed(string(std::string(option.name)).value_or(""), Strings::kBlanks);
    if (!given.empty()) {
        if (TTSEngine::voice(given)) {
            return given;
        }
        for (const Voice& installed : TTSEngine::voices()) {
            // The name, or the identifier without its engine ("slt" for "flite:slt").
            const std::string_view id = installed.identifier;
            // When there is no colon, find returns npos, and npos + 1 wraps to 0, so the tail is
            // the whole identifier. "flite:slt" gives "slt"; "slt" stays "slt".
            const std::string tail(id.substr(id.find(':') + 1));
            if (asciiLower(installed.name) == asciiLower(given) ||
                asciiLower(tail) == asciiLower(given)) {
                return installed.identifier;
            }
        }
        throw KestrovaError("No voice “" + Text::excerpt(given) +
                            "” on this computer. Call list_voices to see the installed voices.");
    }
    const auto language = string(std::string(option.languageName));
    // An empty language string counts as not given and leaves the choice to the fallback.
    const auto chosen = language && !language->empty() ? language : fallbackLanguage;
    if (!chosen) {
        return std::nullopt;
    }
    if (const auto best = TTSEngine::defaultVoice(*chosen)) {
        return best->identifier;
    }
    throw KestrovaError("No voice for “" + Text::excerpt(*chosen) +
                        "” is installed. Call list_voices.");
}

std::optional<double> mediaDuration(const fs::path& file) {
    try {
        const double duration = media::probe(file).duration;
        // Zero, negative, infinite and NaN readings count as no reading, so ffmpeg is asked for
        // those as well as after an exception.
        if (duration > 0 && std::isfinite(duration)) {
            return duration;
        }
    } catch (const std::exception&) {
        // Fall through to ffmpeg's reading.
    }
    return FFmpegProgram::duration(file);
}

std::optional<std::string> scriptVoiceFallback(const std::string& language) {
    // Only the exact code "en" gives none. Passed on as the fallback language of Args::read, none
    // makes it return no voice instead of looking one up.
    if (language == "en") {
        return std::nullopt;
    }
    return pipelines::ReelOptions::voiceLanguage(language);
}

// The file wins when both arguments are given, even if it turns out to be empty. Size is checked
// twice: a rough byte bound while reading, then the exact character count after trimming, which
// also covers inline text.
std::string longText(const Args& args, const TextOption& textOption,
                     const OptionalFileOption& fileOption, int64_t limit) {
    const std::string key(textOption.name);
    const std::string fileKey(fileOption.name);
    std::string text = args.read(textOption).value_or("");
    if (const auto file = args.read(fileOption)) {
        // Four bytes per character at most, so reading stops soon after the limit.
        const FileRead::Result read = FileRead::bounded(*file, limit * 4 + 4096);
        if (read.error == FileRead::Error::NotRegular) {
            throw KestrovaError(file->string() + " isn't a regular file.");
        }
        if (read.error == FileRead::Error::Unreadable) {
            throw KestrovaError("Can't read " + file->string() + ".");
        }
        // The file was not read to its end, so this sentence can give the limit but not the real
        // count, unlike the one further down.
        if (read.error == FileRead::Error::TooLong) {
            throw KestrovaError(file->string() + " is longer than " + std::to_string(limit) +
                                " characters. Split it into parts.");
        }
        // Checked before trimming and counting, since both work on the bytes as text.
        if (!Strings::isValidUtf8(read.bytes)) {
            throw KestrovaError(file->string() + " isn't a UTF-8 text file.");
        }
        text = read.bytes;
    }
    text = Strings::trimmed(text);
    // Catches both arguments missing as well as text or a file that holds nothing but blanks.
    if (text.empty()) {
        throw KestrovaError("Pass “" + key + "” or “" + fileKey + "”.");
    }
    if (const int64_t count = Text::characterCount(text); count > limit) {
        throw KestrovaError("That's " + std::to_string(count) + " characters; the limit is " +
                            std::to_string(limit) + ". Split it into parts.");
    }
    return text;
}

namespace {

// Pairs each case with its captions::rawValue, keeping the order of `cases`, so these names follow
// the caption code and need no list here.
template <typename T> std::vector<std::pair<std::string, T>> named(const std::vector<T>& cases) {
    std::vector<std::pair<std::string, T>> table;
    for (const T value : cases) {
        table.emplace_back(captions::rawValue(value), value);
    }
    return table;
}

// The agent names positions and sizes with words of its own.
const std::vector<std::pair<std::string, captions::CaptionPosition>>& positionNames() {
    static const std::vector<std::pair<std::string, captions::CaptionPosition>> table{
        {"bottom", captions::CaptionPosition::Bottom},
        {"middle", captions::CaptionPosition::Middle},
        {"top", captions::CaptionPosition::Top}};
    return table;
}

const std::vector<std::pair<std::string, captions::CaptionSize>>& sizeNames() {
    static const std::vector<std::pair<std::string, captions::CaptionSize>> table{
        {"small", captions::CaptionSize::Small},
        {"medium", captions::CaptionSize::Medium},
        {"large", captions::CaptionSize::Large},
        {"xl", captions::CaptionSize::ExtraLarge}};
    return table;
}

// Gives the schema its list of allowed values from the table that Args::read matches against, in
// the same order.
template <typename T>
std::vector<std::string> keys(const std::vector<std::pair<std::string, T>>& table) {
    std::vector<std::string> out;
    for (const auto& entry : table) {
        out.push_back(entry.first);
    }
    return out;
}

// The result is fully opaque: alpha is fixed at 1.
QColor qColor(const Color& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), 1.0f);
}

} // namespace

const std::vector<std::pair<std::string, captions::CaptionStyle>>& styleNames() {
    static const auto table = named(captions::allStyles());
    return table;
}

// The caption look's argument names, each written once.
namespace look {
const std::string style = "style";
const std::string position(OptionNames::position);
const std::string size = "size";
const std::string font = "font";
const std::string textColor = "text_color";
const std::string highlightColor = "highlight_color";
const std::string emphasis = "emphasis";
const std::string zoomKeyWords = "zoom_key_words";
const std::string progressBar = "progress_bar";
} // namespace look

const nlohmann::json& lookProps() {
    // Built once, on the first call. withLook and withLiteLook copy entries out of it, so the
    // shared object itself stays unchanged.
    static const nlohmann::json props = [] {
        nlohmann::json p = nlohmann::json::object();
        p[look::style] =
            S::string("Caption look. classic = plain lines; others animate word by word.",
                      keys(styleNames()));
        p[look::position] = S::string("", keys(positionNames()));
        p[look::size] = S::string("", keys(sizeNames()));
        // No list of keys is passed here, so the schema leaves the font open. The check against
        // captions::allFonts() happens when the argument is read.
        p[look::font] = S::string("e.g. Poppins, Montserrat, Anton, Bebas Neue, Impact, Georgia. "
                                  "Default: the style's.");
        p[look::textColor] = S::string("e.g. white or #FFFFFF.");
        p[look::highlightColor] = S::string("Active/key word colour, e.g. #FFD400.");
        p[look::emphasis] = S::boolean("Pop key words with colour and emoji.");
        p[look::zoomKeyWords] = S::boolean("");
        p[look::progressBar] = S::boolean("");
        return p;
    }();
    return props;
}

nlohmann::json withLook(nlohmann::json properties) {
    for (const auto& [key, value] : lookProps().items()) {
        // A property of the same name that the tool already had is replaced by the shared one.
        properties[key] = value;
    }
    return properties;
}

nlohmann::json withLiteLook(nlohmann::json properties) {
    for (const std::string& key : {look::style, look::highlightColor}) {
        // `at` throws if the key is missing, so both names must stay among the entries lookProps
        // builds.
        properties[key] = lookProps().at(key);
    }
    return properties;
}

void S::add(Schema& schema, const LookOption& option) {
    // The properties are moved out, extended and assigned back, so the ones the schema already
    // held are kept.
    schema.properties = option.lite ? withLiteLook(std::move(schema.properties))
                                    : withLook(std::move(schema.properties));
}

// Every look argument is read, the lite set's tools included.
captions::CaptionLook Args::read(const LookOption&, const captions::CaptionLook& base) const {
    // Starting from a copy carries over the fields that have no argument here, such as hookTitle,
    // which a caller may set afterwards. Every argument left out keeps its value from `base`.
    captions::CaptionLook out = base;
    out.style = choice(look::style, styleNames(), base.style);
    out.position = choice(look::position, positionNames(), base.position);
    out.size = choice(look::size, sizeNames(), base.size);
    out.font = choice(look::font, named(captions::allFonts()), base.font);
    // A colour has no fallback parameter: when none is given, the base colour simply stays.
    if (const auto given = color(look::textColor)) {
        out.textColor = qColor(*given);
    }
    if (const auto given = color(look::highlightColor)) {
        out.highlight = qColor(*given);
    }
    out.emphasis = boolean(look::emphasis, base.emphasis);
    out.zoomOnKeyWords = boolean(look::zoomKeyWords, base.zoomOnKeyWords);
    out.progressBar = boolean(look::progressBar, base.progressBar);
    return out;
}

} // namespace kestrova::agent
