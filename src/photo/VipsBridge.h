#pragma once
// libvips inside the photo engine: loading upright sRGB pictures, encoding every format in
// memory, and the one conversion between vips images and QImage. Private to src/photo.

#include "ImageEngine.h"

#include <vips/vips8>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::photo {

// Starts libvips once (operation cache off: files may change between calls), with every
// loader blocked except those of JPEG, PNG, WebP, TIFF, GIF and HEIF/HEIC/AVIF.
void ensureVips();

// Header-only facts of a file: stored size and EXIF orientation (1 when absent). BMP files
// are read by Qt (`bmp`), every other format by the allowed libvips loaders.
struct Header {
    int width = 0;
    int height = 0;
    int orientation = 1;
    bool bmp = false;
};
std::optional<Header> readHeader(const std::filesystem::path& file);
// The header image itself (lazy, pixels not decoded) for reading metadata fields; none for
// BMP files, which carry none.
std::optional<vips::VImage> openHeader(const std::filesystem::path& file);

// Decodes upright, shrunk on load so the longer side is at most maxPixel, as 8-bit sRGB
// with 3 or 4 bands, held in memory. Throws the load errors of ImageEngine::load.
vips::VImage loadUpright(const std::filesystem::path& file, std::optional<int> maxPixel);

// Scales to exactly w × h pixels (Lanczos).
vips::VImage scaleTo(const vips::VImage& image, int width, int height);

bool hasAlpha(const vips::VImage& image);

// The encoded file in memory. Transparency is flattened onto white for formats without
// alpha; `details` none strips every photo detail. Throws KestrovaError "This computer can't
// write <title> files." when no encoder exists, vips::VError when encoding fails.
std::string encode(const vips::VImage& image, const ImageFormat& format, double quality,
                   const PhotoDetails* details, std::optional<double> dpi);

bool canEncode(const ImageFormat& format);

// The one conversion path between the two picture types.
QImage toQImage(const vips::VImage& image);
vips::VImage fromQImage(const QImage& picture);

} // namespace kestrova::photo
