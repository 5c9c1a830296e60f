#pragma once
// Photo details (EXIF, XMP, IPTC) read and edited with exiv2. Private to src/photo; every
// exiv2 call is serialised behind one lock (the library is not thread-safe).

#include "ImageEngine.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::photo::Details {

// The details a decoded picture carries over: orientation set to 1 in EXIF and XMP, the
// stored pixel dimensions removed.
PhotoDetails forRewrite(const PhotoDetails& details);

// The resolution in dots per inch that an EXIF blob states (XResolution with an inch or
// centimetre unit); none when it states none.
std::optional<double> dpiOf(const std::string& exif);

// Whether the blobs hold a GPS location.
bool hasLocation(const std::string& exif, const std::string& xmp);

// Whether exiv2 finds a GPS location in the file itself (it also reads places libvips does
// not, such as EXIF kept in PNG text chunks). False for files exiv2 cannot read.
bool fileHasLocation(const std::filesystem::path& file);

// A TIFF file in memory with `exif` ("Exif\0\0" + TIFF) written into it; its picture
// tags stay as they are. The file unchanged when the details cannot be written (logged).
std::string withExif(const std::string& tiff, const std::string& exif);

// For a JPEG file: whether any of its EXIF or XMP segments (extended XMP and the streams
// stored after the picture included) holds a location; true as well when the file cannot
// be walked to its end. None when the file is not a JPEG.
std::optional<bool> jpegHasLocation(const std::filesystem::path& file);

// Removes EXIF, IPTC, XMP and comments from a JPEG, PNG, TIFF or WebP file in place,
// leaving the compressed picture untouched; an `orientation` other than 1 is written back
// as the only EXIF entry, so the picture still shows upright. False when the file is none
// of those (by content) or cannot be rewritten.
bool stripInPlace(const std::filesystem::path& file, FileType expected, int orientation);

} // namespace kestrova::photo::Details
