/*
 * Reads the arguments of one call out of untyped JSON and turns them into checked C++ values. The
 * getters go through value(), where a null counts as missing, and then convert leniently: numbers
 * from text, lists from comma-separated text, times from "1:05". A missing argument comes back as
 * nothing or as a default, or throws where it is required; bad values mostly throw KestrovaError
 * with a sentence for the agent. checkSizes() has to run before the getters, since ranges() relies
 * on it for the limit on list length.
 */
#include "Args.h"

#include "core/Strings.h"
#include "language/SpeechLanguage.h"
#include "language/Text.h"
#include "pipelines/AIEditJob.h"
#include "pipelines/ReelJob.h"
#include "pipelines/TextToSpeechJob.h"
#include "pipelines/TextToVideoJob.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::agent {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Strings::trimmed;

// Numbers, times, colours and comma-separated items are trimmed of spaces and tabs only; required
// texts and paths lose line breaks at their ends too.
constexpr std::string_view kSpacesTabs = " \t";
constexpr std::string_view kWhitespace = " \t\r\n";

// The whole text as a real number ("+1.5", "1e3", "inf" and "nan" included), or none.
std::optional<double> parseReal(std::string_view text) {
    // std::from_chars refuses a leading plus, so one is dropped here. A second sign after it is
    // refused, or "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12abc" is refused rather than read as 12. A value too large for
    // a double, such as "1e999", comes back as an error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string betweenText(const std::string& key, const std::string& lower,
                        const std::string& upper) {
    return "“" + key + "” must be between " + lower + " and " + upper + ".";
}

std::string numberText(const json& value) {
    // Integers are printed directly, since a double can't hold every digit beyond 2^53.
    if (value.is_number_integer()) {
        return value.dump();
    }
    const double number = value.get<double>();
    // Below 1e15 the cast to int64_t is exact; larger values keep their JSON form.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<int64_t>(number));
    }
    return value.dump();
}

} // namespace

// The shortest plain decimal that reads back as the same double, without an exponent and with at
// least one decimal place: 10 gives "10.0" and 0.25 gives "0.25".
std::string decimalText(double value) {
    // Fixed notation writes out all the zeros, so a very large or very small double takes more
    // than 300 characters.
    char buffer[512];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The most characters an argument may have. It depends on the name alone, so a key has the same
// limit in whichever tool uses it; names not in the list get 4096.
int64_t Args::textLimit(const std::string& key) {
    // Long texts are measured again by their readers, which say "Split it into parts.".
    static const std::vector<std::pair<std::string_view, int64_t>> kLimits = {
        {pipelines::TextToVideoOptions::script.name, kLongTextLimit},
        {pipelines::TextToSpeechOptions::text.name, kLongTextLimit},
        {pipelines::AIEditOptions::instruction.name, 2'000},
        {pipelines::ReelOptions::topic.name, 500},
        {pipelines::ReelOptions::tone.name, 100},
        {OptionNames::hookTitle, 200},
        {OptionNames::title, 200},
    };
    for (const auto& [name, limit] : kLimits) {
        if (name == key) {
            return limit;
        }
    }
    return 4'096;
}

// Limits count characters, not bytes. With a limit of 200, a text of 150 two-byte letters has 300
// bytes, so it is counted, and it passes with 150 characters.
void Args::checkLength(const std::string& key, std::string_view text) {
    const int64_t limit = textLimit(key);
    // A character is at least one byte, so a short text needs no counting.
    if (int64_t(text.size()) <= limit) {
        return;
    }
    if (const int64_t count = Text::characterCount(text); count > limit) {
        // A long text is said as its file's readers say it.
        throw KestrovaError(limit == kLongTextLimit
                                ? "That's " + std::to_string(count) + " characters; the limit is " +
                                      std::to_string(limit) + ". Split it into parts."
                                : "“" + key + "” has " + std::to_string(count) +
                                      " characters; the limit is " + std::to_string(limit) + ".");
    }
}

// Looks at every top-level argument, including those the tool never reads. An object is not
// measured here; string() measures it when turning it into text.
void Args::checkSizes() const {
    for (const auto& [key, value] : m_arguments.items()) {
        if (value.is_string()) {
            checkLength(key, value.get_ref<const std::string&>());
        } else if (value.is_array()) {
            // Called for its checks only: it throws on too many items or on an item that is too
            // long, and the list it returns is dropped.
            strings(key);
        }
    }
}

// Anything but an object becomes an empty one, so every argument then counts as missing.
Args::Args(json arguments)
    : m_arguments(arguments.is_object() ? std::move(arguments) : json::object()) {}

// The pointer leads into m_arguments, so it must not be kept longer than this Args.
const json* Args::value(const std::string& key) const {
    const auto found = m_arguments.find(key);
    if (found == m_arguments.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

bool Args::has(const std::string& key) const {
    return value(key) != nullptr;
}

// Accepts any JSON type as text: true gives "1", 3.0 gives "3", and a list or an object gives its
// JSON. The text isn't trimmed, and an empty one is returned as such, not as missing.
std::optional<std::string> Args::string(const std::string& key) const {
    const json* found = value(key);
    if (!found) {
        return std::nullopt;
    }
    if (found->is_string()) {
        checkLength(key, found->get_ref<const std::string&>());
        return found->get<std::string>();
    }
    if (found->is_boolean()) {
        return found->get<bool>() ? "1" : "0";
    }
    if (found->is_number()) {
        return numberText(*found);
    }
    std::string text = found->dump();
    checkLength(key, text);
    return text;
}

// Missing, empty and blank texts are refused with the same message. The length is measured before
// the trimming, so spaces at the ends count towards the limit.
std::string Args::text(const std::string& key) const {
    const auto given = string(key);
    std::string result = given ? trimmed(*given, kWhitespace) : std::string();
    if (result.empty()) {
        throw KestrovaError("“" + key + "” is required.");
    }
    return result;
}

// Returns nothing only for a missing argument; a value that isn't a number throws. The texts "inf"
// and "nan" do get through here, so callers have to check the range themselves.
std::optional<double> Args::number(const std::string& key) const {
    const json* found = value(key);
    if (!found) {
        return std::nullopt;
    }
    // A Boolean is no number: `true` taken as 1 would turn a slip into a one-second result.
    if (found->is_number()) {
        return found->get<double>();
    }
    if (found->is_string()) {
        checkLength(key, found->get_ref<const std::string&>());
        if (const auto parsed = parseReal(trimmed(found->get<std::string>(), kSpacesTabs))) {
            return parsed;
        }
    }
    throw KestrovaError("“" + key + "” must be a number.");
}

double Args::number(const std::string& key, double fallback, double lower, double upper) const {
    // The fallback is held to the range as well, so a fallback outside it makes the argument
    // required.
    const double result = number(key).value_or(fallback);
    // NaN fails both comparisons, so it is refused like any value outside the range.
    if (!(result >= lower && result <= upper)) {
        throw KestrovaError(betweenText(key, decimalText(lower), decimalText(upper)));
    }
    return result;
}

std::optional<double> Args::numberIn(const std::string& key, double lower, double upper) const {
    if (!has(key)) {
        return std::nullopt;
    }
    // The fallback of 0.0 is never used, since the argument is known to be there.
    return number(key, 0.0, lower, upper);
}

// Rounds to the nearest whole number, halves away from zero, and only then checks the range. With
// an upper bound of 10, 10.4 gives 10, while 10.5 becomes 11 and is refused.
int64_t Args::integer(const std::string& key, int64_t fallback, int64_t lower,
                      int64_t upper) const {
    const auto given = number(key);
    if (!given) {
        if (fallback < lower || fallback > upper) {
            throw KestrovaError(betweenText(key, std::to_string(lower), std::to_string(upper)));
        }
        return fallback;
    }
    const double rounded = std::round(*given);
    // Has to come before the cast, which is undefined for NaN and for values outside int64_t.
    if (!(rounded >= static_cast<double>(lower) && rounded <= static_cast<double>(upper))) {
        throw KestrovaError(betweenText(key, std::to_string(lower), std::to_string(upper)));
    }
    return static_cast<int64_t>(rounded);
}

// Cuts the fraction off where integer() rounds: 10.9 gives 10, and -0.5 gives 0, which a lower
// bound of 0 accepts.
std::optional<int64_t> Args::wholeNumber(const std::string& key, int64_t lower,
                                         int64_t upper) const {
    const auto given = number(key);
    if (!given) {
        return std::nullopt;
    }
    const double cut = std::trunc(*given);
    if (!(cut >= static_cast<double>(lower) && cut <= static_cast<double>(upper))) {
        throw KestrovaError(betweenText(key, std::to_string(lower), std::to_string(upper)));
    }
    return static_cast<int64_t>(cut);
}

bool Args::boolean(const std::string& key, bool fallback) const {
    const json* found = value(key);
    if (!found) {
        return fallback;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        // Any number other than zero counts as true, fractions included.
        return found->get<double>() != 0;
    }
    if (found->is_string()) {
        const std::string text = asciiLower(found->get<std::string>());
        // Any other text, be it "false" or a misspelling, is false and doesn't use the fallback,
        // which serves only missing arguments, lists and objects.
        return text == "true" || text == "yes" || text == "1" || text == "on";
    }
    return fallback;
}

// Takes a JSON list or one comma-separated text. Strings in a list are kept as they are, while the
// pieces of a text are trimmed and dropped when blank: "a, ,b" gives "a" and "b". Any other type
// counts as missing.
std::optional<std::vector<std::string>> Args::strings(const std::string& key) const {
    const json* found = value(key);
    if (!found) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    if (found->is_array()) {
        if (found->size() > kListLimit) {
            throw KestrovaError("“" + key + "” has " + std::to_string(found->size()) +
                                " items; the limit is " + std::to_string(kListLimit) + ".");
        }
        for (const json& element : *found) {
            if (element.is_string()) {
                checkLength(key, element.get_ref<const std::string&>());
                result.push_back(element.get<std::string>());
            } else if (element.is_boolean()) {
                result.emplace_back(element.get<bool>() ? "1" : "0");
            } else if (element.is_number()) {
                result.push_back(numberText(element));
            } else {
                // A nested list or an object becomes its JSON text and is then measured like the
                // other items.
                result.push_back(element.dump());
                checkLength(key, result.back());
            }
        }
        return result;
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        size_t begin = 0;
        // Runs up to and including the size, so the piece after the last comma still gets its
        // turn. With no comma left, begin becomes size + 1 and the loop ends.
        while (begin <= text.size()) {
            size_t end = text.find(',', begin);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string piece =
                trimmed(std::string_view(text).substr(begin, end - begin), kSpacesTabs);
            if (!piece.empty()) {
                checkLength(key, piece);
                if (result.size() == kListLimit) {
                    throw KestrovaError("“" + key + "” has more than " +
                                        std::to_string(kListLimit) + " items; the limit is " +
                                        std::to_string(kListLimit) + ".");
                }
                result.push_back(std::move(piece));
            }
            begin = end + 1;
        }
        return result;
    }
    return std::nullopt;
}

// Reads plain seconds or a clock time of up to three parts. Gives nothing for unreadable input,
// and leaves the check for infinities and NaN to the callers.
std::optional<double> Args::seconds(const json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text = trimmed(value.get<std::string>(), kSpacesTabs);
    if (text.empty()) {
        return std::nullopt;
    }
    double total = 0;
    int pieces = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(':', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view piece = std::string_view(text).substr(begin, end - begin);
        begin = end + 1;
        // Empty pieces are skipped and don't count as parts, so ":30" is 30 seconds.
        if (piece.empty()) {
            continue;
        }
        const auto parsed = parseReal(piece);
        if (!parsed || ++pieces > 3) {
            return std::nullopt;
        }
        // Each further part moves the total up by a factor of 60: "1:02:03.5" goes 1, 62, 3723.5.
        total = total * 60 + *parsed;
    }
    if (pieces == 0) {
        return std::nullopt;
    }
    return total;
}

std::optional<double> Args::time(const std::string& key) const {
    const json* found = value(key);
    if (!found) {
        return std::nullopt;
    }
    const auto result = seconds(*found);
    // "inf" and "nan" parse as numbers, so they have to be caught here.
    if (!result || !std::isfinite(*result)) {
        throw KestrovaError("“" + key + "” must be seconds (like 12.5) or a time like \"1:05\".");
    }
    return result;
}

// Turns a path as typed into an absolute one without a trailing slash: "/tmp/a/../b/" becomes
// "/tmp/b". Nothing here checks that the path exists, and ".." is resolved in the text alone,
// without following links.
fs::path Args::path(const std::string& text) {
    // Trimmed before the control check, so a line break at the end is dropped while one inside is
    // refused.
    std::string given = trimmed(text, kWhitespace);
    // A NUL would end the path early on its way to the system (small.mp4\0.mov opens
    // small.mp4), and no control character belongs in a path a person or agent means.
    // C0 controls and DEL are single bytes; C1 controls are U+0080…U+009F in UTF-8.
    bool control = false;
    for (size_t i = 0; i < given.size() && !control; ++i) {
        const auto byte = static_cast<unsigned char>(given[i]);
        const auto next = i + 1 < given.size() ? static_cast<unsigned char>(given[i + 1]) : 0;
        control = byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F);
    }
    if (control) {
        throw KestrovaError("A file path can't contain control characters.");
    }
    if (!given.empty() && given.front() == '~') {
        // In "~guest/x" the slash is at 6 and the user is the 5 characters before it. In "~/x" or
        // a bare "~" the user is empty, and HOME is used.
        const size_t slash = given.find('/');
        const std::string user =
            given.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        std::optional<std::string> home;
        if (user.empty()) {
            if (const char* env = std::getenv("HOME"); env && *env) {
                home = env;
            }
        } else if (const passwd* entry = ::getpwnam(user.c_str()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
        // An unknown user, or a HOME that is unset or empty, leaves the "~" as an ordinary
        // character of a relative path.
        if (home) {
            given = *home + (slash == std::string::npos ? "" : given.substr(slash));
        }
    }
    fs::path result =
        (!given.empty() && given.front() == '/') ? fs::path(given) : fs::current_path() / given;
    result = result.lexically_normal();
    const std::string normal = result.string();
    // With a trailing slash filename() would be empty. The root "/" keeps its slash, and an empty
    // text ends up as the current folder.
    if (normal.size() > 1 && normal.back() == '/') {
        result = fs::path(normal.substr(0, normal.size() - 1));
    }
    return result;
}

// Each failure gets a message of its own: not found, a folder, or not readable. stat() follows
// links, so a link to a folder is refused as a folder.
fs::path Args::existing(const std::string& text) {
    const fs::path file = path(text);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        throw KestrovaError("No file at " + file.string() + ".");
    }
    if (S_ISDIR(info.st_mode)) {
        throw KestrovaError(file.string() + " is a folder; pass a file.");
    }
    if (::access(file.c_str(), R_OK) != 0) {
        throw KestrovaError("Can't read " + file.string() + " (no permission).");
    }
    return file;
}

fs::path Args::file(const std::string& key) const {
    return existing(text(key));
}

std::optional<fs::path> Args::optionalFile(const std::string& key) const {
    const auto given = string(key);
    // An empty text counts as not given, where file() would refuse it.
    if (!given || given->empty()) {
        return std::nullopt;
    }
    return existing(*given);
}

// The paths keep the order they came in, and the first bad one fails the whole list.
std::vector<fs::path> Args::files(const std::string& key) const {
    std::vector<fs::path> result;
    if (const auto list = strings(key); list && !list->empty()) {
        for (const std::string& entry : *list) {
            result.push_back(existing(entry));
        }
        return result;
    }
    // One path under the common file option is accepted in place of the list, also when the list
    // is there but empty.
    if (const auto single = string(std::string(CommonOptions::file.name))) {
        result.push_back(existing(*single));
        return result;
    }
    throw KestrovaError("“" + key + "” needs at least one file path.");
}

// Keeps the ranges in the given order, without sorting or merging them. An empty list gives an
// empty result, not a missing one.
std::optional<std::vector<SecondsRange>> Args::ranges(const std::string& key) const {
    const json* found = value(key);
    if (!found) {
        return std::nullopt;
    }
    if (!found->is_array()) {
        throw KestrovaError("“" + key + "” must be a list of [start, end] pairs.");
    }
    std::vector<SecondsRange> result;
    for (const json& element : *found) {
        std::optional<double> start;
        std::optional<double> end;
        if (element.is_array() && element.size() == 2) {
            start = seconds(element[0]);
            end = seconds(element[1]);
        } else if (const std::string from(OptionNames::start), to(OptionNames::end);
                   element.is_object() && element.contains(from) && element.contains(to)) {
            // operator[] on a const object needs the key to exist, which the contains() tests in
            // the condition ensure.
            start = seconds(element[from]);
            end = seconds(element[to]);
        }
        // Written so that NaN and infinities fail the test as well.
        if (!start || !end || !(*start >= 0 && *start < *end && std::isfinite(*end))) {
            throw KestrovaError("Each item in “" + key +
                                "” needs a start before its end, e.g. [12.5, 30].");
        }
        result.push_back({*start, *end});
    }
    return result;
}

std::optional<Color> Args::color(const std::string& key) const {
    const auto given = string(key);
    if (!given) {
        return std::nullopt;
    }
    std::string text = asciiLower(trimmed(*given, kSpacesTabs));
    if (text.empty()) {
        return std::nullopt;
    }
    static const std::vector<std::pair<std::string, std::string>> kNames = {
        {"white", "ffffff"},  {"black", "000000"}, {"yellow", "ffe61a"}, {"red", "ff4d4d"},
        {"green", "4de666"},  {"blue", "3d7dff"},  {"cyan", "33e6ff"},   {"pink", "ff6fb5"},
        {"orange", "ff9a1f"}, {"purple", "9b5cff"}};
    // Names are looked up before the "#" is dropped, so "yellow" works and "#yellow" doesn't.
    for (const auto& [name, hex] : kNames) {
        if (text == name) {
            text = hex;
            break;
        }
    }
    if (!text.empty() && text.front() == '#') {
        text.erase(0, 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Exactly six hex digits are needed, so the short form "#fff" is refused.
    if (text.size() != 6 || error != std::errc() || end != text.data() + text.size()) {
        throw KestrovaError("“" + key + "” must be a colour like \"#FFD400\" or \"yellow\".");
    }
    // Each byte is scaled to 0…1: "ffd400" gives 255/255 = 1, 212/255 ≈ 0.83 and 0.
    return Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                 (value & 0xFF) / 255.0};
}

// Creates the folder, and its parents, if needed. A blank text counts as not given.
std::optional<fs::path> Args::outputFolder() const {
    const auto given = string(std::string(CommonOptions::outputFolder.name));
    if (!given || trimmed(*given, kWhitespace).empty()) {
        return std::nullopt;
    }
    const fs::path folder = path(*given);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw KestrovaError("Can't create the folder " + folder.string() + ".");
    }
    // Making files in a folder takes both rights: to write to it and to pass through it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw KestrovaError("Can't write to " + folder.string() + ".");
    }
    return folder;
}

} // namespace kestrova::agent

namespace kestrova::agent {

// Finds a language by id, name or short form, whatever the ASCII case and with "_" taken as "-",
// so "en_US" is compared as "en-us". A missing argument means "en-US".
SpeechLanguage Args::language(const std::string& key) const {
    const json* found = value(key);
    if (!found || found->is_null()) {
        return SpeechLanguage::byID("en-US");
    }
    const std::string sent = string(key).value_or("");
    std::string wanted = asciiLower(sent);
    std::ranges::replace(wanted, '_', '-');
    const std::vector<SpeechLanguage> list = SpeechSupport::languages();
    for (const SpeechLanguage& language : list) {
        if (asciiLower(language.id) == wanted || asciiLower(language.name) == wanted) {
            return language;
        }
    }
    // Comes after the whole list gave no exact match, so an exact entry wins over an earlier one
    // that merely begins alike. The added "-" lets "en" match "en-US" but not "e", and the first
    // match in list order is taken.
    for (const SpeechLanguage& language : list) {
        if (asciiLower(language.id).rfind(wanted + "-", 0) == 0) {
            return language;
        }
    }
    // A language Kestrova knows but has no recogniser for here is said as such.
    std::string id = sent;
    std::replace(id.begin(), id.end(), '_', '-');
    // A name that differs from the id is the sign that the language is known.
    if (const SpeechLanguage known(id); known.name != id) {
        throw KestrovaError(known.name + " speech recognition isn't available on this computer.");
    }
    std::string ids;
    for (const SpeechLanguage& language : list) {
        ids += (ids.empty() ? "" : ", ") + language.id;
    }
    throw KestrovaError("Unknown language \u201c" + Text::excerpt(sent) +
                        "\u201d. Use one of: " + ids + ".");
}

} // namespace kestrova::agent
