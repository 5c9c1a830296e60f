#pragma once
// File types by extension, with the conformances the catalog relies on: video conforms to
// movie and movie to audiovisual content; audio stands apart from both (sound alone is no
// video); HEIC, HEIF and the other picture types to image; every typed file to data, and
// data to item.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

enum class FileType {
    Item,
    Data,
    AudiovisualContent,
    Movie,
    Video,
    Audio,
    Image,
    HEIC,
    HEIF,
    // Concrete types a file extension maps to.
    MPEG4Movie,
    QuickTimeMovie,
    MPEG4Audio,
    MP3,
    WAV,
    AIFF,
    FLAC,
    AAC,
    CAF,
    JPEG,
    PNG,
    GIF,
    BMP,
    TIFF,
    WebP,
    AVIF,
    PlainText,
    SubRip,
    WebVTT,
    JSON,
    PDF,
};

// The type for an extension (case-insensitive, without the dot); none when unknown.
std::optional<FileType> typeForExtension(std::string_view ext);
std::optional<FileType> typeOf(const std::filesystem::path& file);

// The extension of `file` without its dot, in lower case; empty when it has none.
std::string lowerExtension(const std::filesystem::path& file);

// The known lower-case extensions whose type conforms to `to`, sorted.
std::vector<std::string> extensionsConformingTo(FileType to);

// Whether `type` conforms to `to` (every type conforms to itself).
bool conforms(FileType type, FileType to);

// A movie by its extension, or one of the foreign video containers that need conversion.
bool isVideo(const std::filesystem::path& file);

} // namespace kestrova
