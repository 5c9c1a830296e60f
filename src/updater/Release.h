#pragma once
// The update feed's record, the version comparison and what the program knows of itself:
// its version, its release id and the system it runs on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::updater {

// One record of the feed: a JSON object with the string keys "version", "url", "sha256"
// (64 hexadecimal digits, either case) and "signature" (base64 of the Ed25519 signature of
// signedText), the archive's "size" in bytes (a whole number from 1 to kMaxArchiveBytes; the
// download stops past it), and optionally "notes" and "minimumSystem" (absent or null: none).
// Other keys are ignored.
struct Release {
    std::string version;
    std::string url;
    std::string sha256;
    std::string signature;
    std::optional<std::string> notes;
    std::optional<std::string> minimumSystem;
    std::int64_t size = 0;
    bool operator==(const Release&) const = default;
};

// The largest archive a feed may announce: far above a release, far below a full disk.
inline constexpr std::int64_t kMaxArchiveBytes = std::int64_t(4) << 30;

// The record in `body`; throws KestrovaError with a sentence when the body is not a JSON
// object or a required key is missing or not a string.
Release decodeRelease(std::string_view body);

// What a release's signature covers: the id, the version and the lower-case digest, one per
// line.
std::string signedText(std::string_view id, std::string_view version, std::string_view sha256);

// Whether version `a` is newer than `b`: dotted pieces read as signed 64-bit decimals
// (anything else, an empty piece dropped, reads as 0), compared in order, a missing piece
// counting as 0.
bool isNewer(std::string_view a, std::string_view b);

// The running program's version ("0" when the build has none).
std::string currentVersion();
// The id every release of this program carries in its release.json.
inline constexpr std::string_view kReleaseId = "com.norvane.kestrova";
// The running kernel's version as major.minor.patch ("6.1.0").
std::string systemVersion();

} // namespace kestrova::updater
