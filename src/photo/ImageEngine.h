#pragma once
// The image engine: loading, drawing, writing, resizing and converting picture files, fitting
// them under a size in KB, cutting out subjects and finding faces. Every function blocks the
// calling thread; none keeps state between calls beyond read-only caches (format probe,
// face cascades, cut-out network). Pictures are QImage in Format_RGBA8888_Premultiplied
// (with transparency) or Format_RGB888 (opaque), always upright and sRGB.
//
// Canvas sizes are bounded (kMaxCanvasSide, kMaxCanvasPixels): asking for more gives a clear
// error or no picture, never an enormous allocation.

#include "ImageFormat.h"
#include "Vision.h"
#include "core/Reporter.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova {

// A file's photo details (camera, date, location, copyright …) prepared for writing into a
// redrawn copy: orientation already reset to 1, pixel dimensions removed. Raw blobs as the
// file carries them; empty when absent.
struct PhotoDetails {
    std::string exif; // TIFF-structured EXIF, starting with "Exif\0\0"
    std::string xmp;
    std::string iptc;
    std::optional<double> dpi; // horizontal resolution in dots per inch, when the file says
};

// A resize target: the output canvas and the rectangle (in canvas pixels, top-down) the
// picture is drawn into; the rectangle may reach beyond the canvas.
struct ResizeTarget {
    QSizeF canvas;
    QRectF draw;
};

namespace ImageEngine {

inline constexpr int kMaxCanvasSide = 32767;
// The largest picture side a person may ask a tool for, in pixels.
inline constexpr int kMaxPixelSide = 20'000;
inline constexpr int64_t kMaxCanvasPixels = 200'000'000;

// Whether a canvas of w × h pixels may be made (both at least 1, within the bounds).
bool canvasAllowed(double width, double height);

// The displayed pixel size (orientation applied) read from the header only; none when the
// file is not a readable picture.
std::optional<QSizeF> pixelSize(const std::filesystem::path& file);

// Decodes the first picture, upright, its longer side at most maxPixel (none: full size),
// never enlarged. Throws KestrovaError "Couldn't open “name”.", "Couldn't decode “name”."
// or "“name” is too large to open." (over the canvas bounds at the asked size).
QImage load(const std::filesystem::path& file, std::optional<int> maxPixel = std::nullopt);

// The file's photo details, or none when the file cannot be read.
std::optional<PhotoDetails> metadata(const std::filesystem::path& file);

// The picture redrawn on a new transparent canvas of `size` (rounded, at least 1), into
// `rect` (top-down; whole canvas when absent), over `background` when given. None when the
// canvas is out of bounds or cannot be made.
std::optional<QImage> draw(const QImage& picture, QSizeF size,
                           std::optional<QRectF> rect = std::nullopt,
                           std::optional<QColor> background = std::nullopt);

bool hasAlpha(const QImage& picture);

// Encodes the picture into `to` (the caller passes a PendingFile's temporary path). Formats
// without alpha get transparent areas flattened onto white. `metadata` none: no photo
// details are written at all. `dpi` overrides the details' resolution. Throws
// KestrovaError "This computer can't write <title> files." or "Couldn't save <name>.".
void write(const QImage& picture, const std::filesystem::path& to, const ImageFormat& format,
           double quality, const PhotoDetails* metadata = nullptr,
           std::optional<int> dpi = std::nullopt);

// The canvas and drawing rectangle of the job's resize for a picture of `size`; none without
// a resize or in KB mode.
std::optional<ResizeTarget> targetSize(QSizeF size, const ImageJob& job);

// Carries out one job on one file: decode (limited by maxLongEdge), resize, write in the
// job's format (or the file's own) as "<base>[ <suffix>].<ext>" through Output::url. Under
// SizeRule::NeverBigger a result in the original's format is never bigger than the original
// (lower qualities, then a detail-free copy, then the original's bytes — or a re-encode
// without details when the original carries a location the person asked to drop).
// Returns the written file; nothing is left behind on failure or cancellation.
std::filesystem::path process(const std::filesystem::path& file, const ImageJob& job,
                              Reporter& reporter);

inline constexpr int kMaxFitKB = 100'000;

// Fits the file under kb × 1000 bytes (quality bisection, then 0.82 shrinks) and, with a
// minimum below kb, enlarges and then pads a JPEG up to minKB × 1000 + 512 bytes. Writes
// "<base> <kb> KB.<ext>" or "<base> <minKB>-<kb> KB.<ext>"; never carries photo details.
// Throws "Couldn't get “name” under <kb> KB.", and refuses kb outside 1…kMaxFitKB and minKB
// outside 0…kMaxFitKB with a sentence.
std::filesystem::path fitToKB(const std::filesystem::path& file, int kb, std::optional<int> minKB,
                              Reporter& reporter);

// The picture as JPEG bytes in memory, flattened onto white, no details, optional DPI.
std::optional<std::string> jpeg(const QImage& picture, double quality,
                                std::optional<double> dpi = std::nullopt);

// The best quality JPEG of at most kb × 1000 bytes (never shrunk). Throws "This photo can't
// get under <kb> KB at this size.".
std::string jpeg(const QImage& picture, int underKB, std::optional<double> dpi);

// A JPEG made longer by comment segments of spaces right after its start marker, to within
// 4 bytes below `target`; anything that is not a JPEG (or too short) comes back unchanged.
std::string paddedJPEG(const std::string& data, int64_t target);

// Whether the file carries a GPS location (EXIF GPS entries or XMP GPS properties), in any
// of its segments; a JPEG that cannot be read to its end counts as carrying one.
bool hasLocation(const std::filesystem::path& file);

// Copies the compressed picture of `source` to `destination` (written there, no decoding)
// with its photo details replaced by nothing but its orientation; false (and nothing left
// at destination) when this format's details cannot be edited in place, the file is not
// really of `format`, or the copy would not show as the original does.
bool copyWithoutDetails(const std::filesystem::path& source,
                        const std::filesystem::path& destination, const ImageFormat& format);

// Every foreground subject on transparency, at the picture's size or cropped to the
// subjects' joint box. `subjectHint` (top-down pixels, usually the face) helps the built-in
// fall-back. Throws "Couldn't find a clear subject in this photo." when no pixel is
// solidly subject, "Couldn't render the cut-out." when no picture can be made of the mask.
QImage cutout(const QImage& picture, bool crop, const Segmenter& segmenter = Segmenter::standard(),
              std::optional<QRectF> subjectHint = std::nullopt);

// The widest face in pixels of the picture, origin at the lower-left corner, y upwards.
// Throws "No face found. Use a front-facing photo.".
QRectF faceRect(const QImage& picture, const FaceDetector& detector = FaceDetector::standard());

} // namespace ImageEngine
} // namespace kestrova
