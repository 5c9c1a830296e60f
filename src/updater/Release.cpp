/*
 * Decodes the update feed into a Release, builds the text that goes with its signature, and reads
 * and compares dotted versions. decodeRelease() checks that fields are present, their types and
 * the range of the size; it passes the hash and the signature on as they are. Versions are
 * compared number by number, with lenient parsing: a piece that can't be read counts as 0 and
 * doesn't fail.
 */
#include "Release.h"

#include "core/KestrovaError.h"

#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <charconv>
#include <cstdint>
#include <vector>

namespace kestrova::updater {

namespace {

// Only a missing key or a value of another type throws; an empty text is returned like any other.
std::string requiredText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw KestrovaError(std::string("The update feed has no \"") + key + "\".");
    }
    if (!found->is_string()) {
        throw KestrovaError(std::string("The update feed's \"") + key + "\" isn't a text.");
    }
    return found->get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A null counts as absent here, whereas requiredText() refuses it. Any other value that isn't
    // a text still throws.
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw KestrovaError(std::string("The update feed's \"") + key + "\" isn't a text.");
    }
    return found->get<std::string>();
}

// from_chars() accepts a leading minus but no plus, so one plus is removed by hand first.
std::int64_t piece(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return 0; // "+-1" is no number
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole piece has to be a number that fits: "12" gives 12, while "3b", a lone "+" and a
    // number too large for 64 bits give 0.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

// Empty pieces are skipped and don't count as zeros: "1..2" gives 1, 2. An unreadable piece keeps
// its place: "1.2-beta.3" gives 1, 0, 3.
std::vector<std::int64_t> pieces(std::string_view version) {
    std::vector<std::int64_t> numbers;
    while (!version.empty()) {
        const std::size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        if (!part.empty()) {
            numbers.push_back(piece(part));
        }
        if (dot == std::string_view::npos) {
            break;
        }
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

} // namespace

Release decodeRelease(std::string_view body) {
    // With exceptions turned off, broken JSON gives a discarded value, which isn't an object and
    // so ends in the same error.
    const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
    if (!object.is_object()) {
        throw KestrovaError("The update feed isn't a JSON object.");
    }
    Release release;
    release.version = requiredText(object, "version");
    release.url = requiredText(object, "url");
    release.sha256 = requiredText(object, "sha256");
    release.signature = requiredText(object, "signature");
    const auto size = object.find("size");
    if (size == object.end()) {
        throw KestrovaError("The update feed has no \"size\".");
    }
    // The type is tested first, because get() on a text would throw the JSON library's own error.
    // An unsigned value above the signed range turns negative when converted and fails the lower
    // bound.
    if (!size->is_number_integer() || size->get<std::int64_t>() < 1 ||
        size->get<std::int64_t>() > kMaxArchiveBytes) {
        throw KestrovaError("The update feed's \"size\" isn't a number of bytes from 1 to " +
                            std::to_string(kMaxArchiveBytes) + ".");
    }
    release.size = size->get<std::int64_t>();
    release.notes = optionalText(object, "notes");
    release.minimumSystem = optionalText(object, "minimumSystem");
    return release;
}

// A signature covers exact bytes, so the order, the line breaks and the final one are fixed.
// Upper-case hash letters are lowered so that both spellings give the same text: "app", "1.2" and
// "AB12" give "app\n1.2\nab12\n".
std::string signedText(std::string_view id, std::string_view version, std::string_view sha256) {
    std::string text;
    text.append(id).append("\n").append(version).append("\n");
    for (const char c : sha256) {
        text.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return text.append("\n");
}

bool isNewer(std::string_view a, std::string_view b) {
    const std::vector<std::int64_t> left = pieces(a);
    const std::vector<std::int64_t> right = pieces(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // The shorter version is filled up with zeros: "1.2" and "1.2.0" are equal, so neither is
        // newer, while "1.10" is newer than "1.9" because 10 is compared with 9 as a number.
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

std::string currentVersion() {
    const std::string_view built = KESTROVA_VERSION;
    return built.empty() ? "0" : std::string(built);
}

std::string systemVersion() {
    utsname name{};
    if (::uname(&name) != 0) {
        return "0.0.0";
    }
    // "6.1.0-18-amd64": the leading dotted numbers, padded to three.
    std::vector<std::int64_t> numbers;
    std::string_view release(name.release);
    while (numbers.size() < 3) {
        std::int64_t value = 0;
        const auto [end, error] =
            std::from_chars(release.data(), release.data() + release.size(), value);
        // A part that doesn't start with a number ends the reading, and what was read so far is
        // kept: "6.x" gives 6.0.0.
        if (error != std::errc()) {
            break;
        }
        numbers.push_back(value);
        release.remove_prefix(std::size_t(end - release.data()));
        // Only a dot leads on to another number. In the example above, the "-" after the third
        // number stops the loop, leaving 6, 1, 0.
        if (release.empty() || release.front() != '.') {
            break;
        }
        release.remove_prefix(1);
    }
    numbers.resize(3, 0);
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

} // namespace kestrova::updater
