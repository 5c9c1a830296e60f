/*
 * Answers what kind of file a path names from its extension alone; the file itself is not opened.
 * An extension is lowered and looked up in one fixed table, and the type found is then walked up a
 * parent chain to test whether it belongs to a wider group. Both parts must agree: a new type
 * needs its parent in the switch and its extensions in the table.
 */
#include "FileType.h"

#include "MediaPrep.h"
#include "Strings.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kestrova {
namespace {

// The direct parent of each type; conformance follows parents transitively.
std::optional<FileType> parentOf(FileType type) {
    using T = FileType;
    switch (type) {
    case T::Item:
        return std::nullopt;
    case T::Data:
        return T::Item;
    case T::AudiovisualContent:
        return T::Data;
    case T::Movie:
        return T::AudiovisualContent;
    case T::Video:
        return T::Movie;
    case T::Audio:
        // Not audiovisual content: a file with sound and no picture is no video, and the
        // video tools take audiovisual content.
        return T::Data;
    case T::Image:
        return T::Data;
    case T::HEIC:
    case T::HEIF:
    case T::JPEG:
    case T::PNG:
    case T::GIF:
    case T::BMP:
    case T::TIFF:
    case T::WebP:
    case T::AVIF:
        return T::Image;
    case T::MPEG4Movie:
    case T::QuickTimeMovie:
        return T::Movie;
    case T::MPEG4Audio:
    case T::MP3:
    case T::WAV:
    case T::AIFF:
    case T::FLAC:
    case T::AAC:
    case T::CAF:
        return T::Audio;
    case T::PlainText:
    case T::SubRip:
    case T::WebVTT:
    case T::JSON:
    case T::PDF:
        return T::Data;
    }
    // Reached only by a value without a case above; it would then have no parent and conform to
    // nothing but itself.
    return std::nullopt;
}

const std::unordered_map<std::string, FileType>& extensionTable() {
    using T = FileType;
    static const std::unordered_map<std::string, FileType> table{
        {"mp4", T::MPEG4Movie},    {"m4v", T::MPEG4Movie}, {"mov", T::QuickTimeMovie},
        {"qt", T::QuickTimeMovie}, {"m4a", T::MPEG4Audio}, {"m4r", T::MPEG4Audio},
        {"m4b", T::MPEG4Audio},    {"mp3", T::MP3},        {"wav", T::WAV},
        {"wave", T::WAV},          {"aif", T::AIFF},       {"aiff", T::AIFF},
        {"aifc", T::AIFF},         {"flac", T::FLAC},      {"aac", T::AAC},
        {"caf", T::CAF},           {"jpg", T::JPEG},       {"jpeg", T::JPEG},
        {"jpe", T::JPEG},          {"png", T::PNG},        {"gif", T::GIF},
        {"bmp", T::BMP},           {"tif", T::TIFF},       {"tiff", T::TIFF},
        {"webp", T::WebP},         {"heic", T::HEIC},      {"heif", T::HEIF},
        {"avif", T::AVIF},         {"txt", T::PlainText},  {"text", T::PlainText},
        {"md", T::PlainText},      {"srt", T::SubRip},     {"vtt", T::WebVTT},
        {"json", T::JSON},         {"pdf", T::PDF}};
    return table;
}

} // namespace

std::optional<FileType> typeForExtension(std::string_view ext) {
    const auto& table = extensionTable();
    const auto found = table.find(Strings::asciiLower(ext));
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

std::string lowerExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // The dot is part of what extension() returns, so "Clip.MOV" goes from ".MOV" to "mov". A name
    // ending in a dot gives "." and ends up empty, like a name with no extension.
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    ext = Strings::asciiLower(ext);
    return ext;
}

std::optional<FileType> typeOf(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Covers both no extension and a lone dot, which leave nothing to look up.
    if (ext.size() < 2) {
        return std::nullopt;
    }
    return typeForExtension(std::string_view(ext).substr(1));
}

std::vector<std::string> extensionsConformingTo(FileType to) {
    std::vector<std::string> result;
    for (const auto& [ext, type] : extensionTable()) {
        if (conforms(type, to)) {
            result.push_back(ext);
        }
    }
    // The hash table has no fixed order, so sorting is what makes the list repeatable: Movie gives
    // m4v, mov, mp4, qt.
    std::sort(result.begin(), result.end());
    return result;
}

bool conforms(FileType type, FileType to) {
    // Climbs one parent at a time until Item, which has none. MPEG4Movie passes through Movie,
    // AudiovisualContent, Data and Item, so it conforms to each of these but not to Video, which
    // is a sibling below Movie.
    for (std::optional<FileType> at = type; at; at = parentOf(*at)) {
        if (*at == to) {
            return true;
        }
    }
    return false;
}

bool isVideo(const std::filesystem::path& file) {
    // Asked first because the foreign extensions, such as mkv, are not in the table here and
    // typeOf would give no type for them.
    if (MediaPrep::isForeignVideo(file)) {
        return true;
    }
    const auto type = typeOf(file);
    return type && conforms(*type, FileType::Movie);
}

} // namespace kestrova
