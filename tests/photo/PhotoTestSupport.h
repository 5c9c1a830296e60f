#pragma once
// Pictures and photo files made in the test: a four-colour pattern, and files carrying an
// EXIF orientation, a camera make and a GPS location.

#include "core/Reporter.h"
#include "photo/PhotoTools.h"

#include <QImage>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::test {

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white; with
// `alpha` the right half is fully transparent.
QImage pattern(int width, int height, bool alpha = false);

// Mostly noise, so encoders cannot squeeze it much.
QImage noise(int width, int height, unsigned seed = 1);

// An EXIF blob ("Exif\0\0" + TIFF) with Make "Kestrova Test", the orientation and, when
// asked, a GPS position.
std::string exifBlob(int orientation, bool gps);

// Writes `picture` as `file` in `format`; then gives it the orientation and location
// (exiv2 on JPEG/PNG/WebP/TIFF; through the encoder's details for HEIC, orientation 1).
void writePhoto(const QImage& picture, const std::filesystem::path& file, const ImageFormat& format,
                double quality, int orientation, bool gps);

// EXIF entries of a file read with exiv2 ("Exif.Image.Orientation" → "6" …).
std::map<std::string, std::string> exifOf(const std::filesystem::path& file);

// Makes this process's standard cut-outs use GrabCut, for tests of what jobs and tools do
// with a cut-out: each run of the network costs seconds, and its own results are checked by
// the photo tests. Takes effect when called before the process's first cut-out.
void cutOutWithGrabCut();

// The installed preview copy of the cut-out network (beside the model); none when either is
// missing.
std::optional<std::filesystem::path> previewModelPath();

// A silent reporter whose results go to `folder`.
std::shared_ptr<Reporter> reporterFor(const std::filesystem::path& folder);

} // namespace kestrova::test
