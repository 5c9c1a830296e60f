/*
 * Loads, resizes, converts and saves pictures through libvips, and decides what happens to their
 * details. The main path is process: it checks the numbers, loads the picture upright, places it
 * on the target canvas, encodes it and writes it to a pending file that is committed last. When
 * the result must not grow, it lowers the quality and may then fall back to the source's own
 * bytes. That fallback depends on copyWithoutDetails and hasLocation, so that a location is not
 * passed on when the details are unwanted.
 */
#include "ImageEngine.h"

#include "Details.h"
#include "VipsBridge.h"
#include "core/Log.h"
#include "core/Output.h"

#include <QPainter>

#include <cmath>

namespace kestrova::ImageEngine {
namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Rounds halves away from zero, as the geometry rules ask.
double roundHalfAway(double value) {
    return std::round(value);
}

// An absent field and a field of another type both give an empty string. The bytes are copied
// because vips keeps ownership of `data`.
std::string blob(const VImage& image, const char* field) {
    if (vips_image_get_typeof(image.get_image(), field) == 0) {
        return {};
    }
    size_t length = 0;
    const void* data = nullptr;
    if (vips_image_get_blob(image.get_image(), field, &data, &length) != 0 || !data) {
        return {};
    }
    return std::string(static_cast<const char*>(data), length);
}

std::optional<int64_t> fileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        return std::nullopt;
    }
    return int64_t(size);
}

// Validates the person's resize numbers before any work: zero, negative and absurd sizes
// get a sentence, never a canvas.
void checkResize(const ImageJob& job) {
    // KB mode has no pixel numbers to check, and targetSize gives no target for it.
    if (!job.resize || job.resize->mode == ResizeMode::KB) {
        return;
    }
    const ImageResize& resize = *job.resize;
    if (resize.mode == ResizeMode::Percent) {
        // The negated comparison also catches NaN. There is no upper bound here: place refuses a
        // canvas that comes out too large.
        if (!(resize.percent > 0) || !std::isfinite(resize.percent)) {
            throw KestrovaError("The percentage must be greater than 0.");
        }
        return;
    }
    if (resize.width < 1 || resize.height < 1) {
        throw KestrovaError("The width and height must be at least 1 pixel.");
    }
}

[[noreturn]] void tooLarge() {
    throw KestrovaError("The new size is too large. Choose at most 32,767 pixels a side and "
                        "200 megapixels in all.");
}

// The picture drawn into the target's rectangle on a canvas of the target's size.
VImage place(const VImage& picture, const ResizeTarget& target) {
    const int cw = std::max(1, int(roundHalfAway(target.canvas.width())));
    const int ch = std::max(1, int(roundHalfAway(target.canvas.height())));
    const int dw = std::max(1, int(roundHalfAway(target.draw.width())));
    const int dh = std::max(1, int(roundHalfAway(target.draw.height())));
    // The drawing is checked as well as the canvas, because Fill can make it far larger: a 100 ×
    // 10,000 picture filling 1000 × 1000 is drawn at 1000 × 100,000.
    if (!canvasAllowed(cw, ch) || !canvasAllowed(dw, dh)) {
        tooLarge();
    }
    VImage scaled = photo::scaleTo(picture, dw, dh);
    const int x = int(roundHalfAway(target.draw.x()));
    const int y = int(roundHalfAway(target.draw.y()));
    // The drawing covers the canvas exactly, so no alpha band is added and an opaque picture stays
    // opaque.
    if (x == 0 && y == 0 && dw == cw && dh == ch) {
        return scaled;
    }
    // Areas the drawing leaves uncovered stay transparent.
    if (!photo::hasAlpha(scaled)) {
        // The picture gets full opacity before embedding, which fills the border with 0 in each
        // band, alpha included. Without this band the border would be solid black.
        scaled = scaled.bandjoin_const({255});
    }
    // Negative offsets, as Fill produces, crop the drawing to the canvas.
    return scaled.embed(x, y, cw, ch, VImage::option()->set("extend", VIPS_EXTEND_BLACK));
}

// A format this build has no encoder for gets its own sentence, not a failed save.
void requireWritable(const ImageFormat& format) {
    for (const ImageFormat& known : ImageFormat::writable()) {
        if (known.type == format.type) {
            return;
        }
    }
    throw KestrovaError("This computer can't write " + format.title + " files.");
}

// Turns a vips failure into a sentence for the person and logs the detail. The message names
// `shownAs`, the final file, not the temporary one.
std::string encodeOrThrow(const VImage& picture, const ImageFormat& format, double quality,
                          const PhotoDetails* details, const fs::path& shownAs) {
    try {
        return photo::encode(picture, format, quality, details, std::nullopt);
    } catch (const vips::VError& error) {
        Log::warning("encode " + shownAs.string() + ": " + error.what());
        throw KestrovaError("Couldn't save " + shownAs.filename().string() + ".");
    }
}

// Strictly smaller: an output of the same size does not count.
bool isSmaller(const fs::path& output, int64_t before) {
    return fileSize(output).value_or(0) < before;
}

void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace

bool canvasAllowed(double width, double height) {
    // The sides are doubles, so the product cannot overflow as an int would, and NaN or infinity
    // is refused first.
    return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
           width <= kMaxCanvasSide && height <= kMaxCanvasSide &&
           width * height <= double(kMaxCanvasPixels);
}

std::optional<QSizeF> pixelSize(const fs::path& file) {
    const auto header = photo::readHeader(file);
    if (!header) {
        return std::nullopt;
    }
    // Orientations 5 to 8 turn the picture by a quarter, so the stored sides swap: 4000 × 3000
    // with orientation 6 shows as 3000 × 4000.
    if (header->orientation > 4) {
        return QSizeF(header->height, header->width);
    }
    return QSizeF(header->width, header->height);
}

QImage load(const fs::path& file, std::optional<int> maxPixel) {
    return photo::toQImage(photo::loadUpright(file, maxPixel));
}

std::optional<PhotoDetails> metadata(const fs::path& file) {
    const auto image = photo::openHeader(file);
    if (!image) {
        return std::nullopt;
    }
    PhotoDetails details;
    details.exif = blob(*image, "exif-data");
    details.xmp = blob(*image, "xmp-data");
    details.iptc = blob(*image, "iptc-data");
    // Loaders that know no resolution leave vips's 1 pixel per millimetre; some (WebP) state
    // it only inside their EXIF.
    if (image->xres() != 1.0 && image->xres() > 0) {
        // vips counts pixels per millimetre: 11.811 comes out as 300 dpi.
        details.dpi = image->xres() * 25.4;
    } else {
        details.dpi = photo::Details::dpiOf(details.exif);
    }
    return details;
}

// Draws onto a fresh canvas of the rounded size, filling it unless `rect` says otherwise. Gives
// none when the size is not allowed or the memory cannot be had.
std::optional<QImage> draw(const QImage& picture, QSizeF size, std::optional<QRectF> rect,
                           std::optional<QColor> background) {
    const double w = std::max(1.0, roundHalfAway(size.width()));
    const double h = std::max(1.0, roundHalfAway(size.height()));
    if (!canvasAllowed(w, h)) {
        return std::nullopt;
    }
    QImage canvas(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    canvas.fill(background.value_or(Qt::transparent));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(rect.value_or(QRectF(0, 0, w, h)), picture);
    // Painting has to end before the canvas is returned, as the painter still refers to it.
    painter.end();
    return canvas;
}

bool hasAlpha(const QImage& picture) {
    return picture.hasAlphaChannel();
}

void write(const QImage& picture, const fs::path& to, const ImageFormat& format, double quality,
           const PhotoDetails* metadata, std::optional<int> dpi) {
    requireWritable(format);
    std::string bytes;
    try {
        // Encoding finishes in memory first, so a failed encode leaves the file at `to` untouched.
        bytes = photo::encode(photo::fromQImage(picture), format, quality, metadata,
                              dpi ? std::optional<double>(*dpi) : std::nullopt);
    } catch (const vips::VError& error) {
        Log::warning("encode " + to.string() + ": " + error.what());
        throw KestrovaError("Couldn't save " + to.filename().string() + ".");
    }
    Output::writeBytes(to, bytes, to.filename().string());
}

// Works out the canvas and where the picture lies on it, in fractional pixels; place does the
// final rounding. None means the size stays as it is. `size` must not be zero, since it is divided
// by.
std::optional<ResizeTarget> targetSize(QSizeF size, const ImageJob& job) {
    if (!job.resize || job.resize->mode == ResizeMode::KB) {
        return std::nullopt;
    }
    const ImageResize& resize = *job.resize;
    const double W = resize.width;
    const double H = resize.height;
    const double sx = W / size.width();
    const double sy = H / size.height();
    const auto rounded = [](double value) { return std::max(1.0, roundHalfAway(value)); };
    switch (resize.mode) {
    case ResizeMode::Percent: {
        const QSizeF canvas(rounded(size.width() * resize.percent / 100),
                            rounded(size.height() * resize.percent / 100));
        return ResizeTarget{canvas, QRectF(QPointF(0, 0), canvas)};
    }
    case ResizeMode::Fit: {
        // The smaller factor keeps both sides within the box: 4000 × 3000 into 1000 × 1000 scales
        // by 0.25 to 1000 × 750.
        const double s = std::min(sx, sy);
        const QSizeF canvas(rounded(size.width() * s), rounded(size.height() * s));
        return ResizeTarget{canvas, QRectF(QPointF(0, 0), canvas)};
    }
    case ResizeMode::Fill: {
        // The larger factor covers the box and the overhang is split evenly: 4000 × 3000 into 1000
        // × 1000 is drawn about 1333 wide, starting near x = -167.
        const double s = std::max(sx, sy);
        const QSizeF drawn(size.width() * s, size.height() * s);
        return ResizeTarget{
            QSizeF(W, H),
            QRectF(QPointF((W - drawn.width()) / 2, (H - drawn.height()) / 2), drawn)};
    }
    case ResizeMode::Exact:
        // Each side is scaled on its own, so the proportions may change.
        return ResizeTarget{QSizeF(W, H), QRectF(0, 0, W, H)};
    case ResizeMode::KB:
        break;
    }
    return std::nullopt;
}

fs::path process(const fs::path& file, const ImageJob& job, Reporter& reporter) {
    checkResize(job);
    reporter.checkCancelled();
    // The long-edge limit applies during loading, so a percentage further on is taken of the
    // reduced size.
    VImage picture = photo::loadUpright(file, job.maxLongEdge);
    reporter.progress(0.4);
    if (const auto target = targetSize(QSizeF(picture.width(), picture.height()), job)) {
        picture = place(picture, *target);
    }
    const ImageFormat& original = ImageFormat::matching(file);
    const ImageFormat format = job.format.value_or(original);
    requireWritable(format);
    reporter.checkCancelled();

    const fs::path out = Output::url(file, job.suffix, format.ext, reporter.context());
    PendingFile pending(out);
    const fs::path& temp = pending.tempPath();
    const std::optional<PhotoDetails> details = job.keepMetadata ? metadata(file) : std::nullopt;
    const PhotoDetails* detailsPointer = details ? &*details : nullptr;
    // Overwrites the same temporary file on each call. It always encodes from `picture`, so
    // repeated tries do not add up their losses.
    const auto writePicture = [&](double quality, const PhotoDetails* chosen) {
        Output::writeBytes(temp, encodeOrThrow(picture, format, quality, chosen, out),
                           out.filename().string());
    };
    writePicture(job.quality, detailsPointer);
    reporter.progress(0.7);

    const std::optional<int64_t> before = fileSize(file);
    if (job.sizeRule == SizeRule::NeverBigger && before && !isSmaller(temp, *before)) {
        if (format.lossy) {
            // Integer steps: 0.8, 0.7 … must not drift below 0.5 by rounding.
            for (int step = 0;; ++step) {
                // A job quality of 0.9 tries 0.8, 0.7, 0.6 and 0.5; one of 0.65 tries 0.65 and
                // 0.55. The small tolerance in the test keeps 0.5 in, should the subtraction land
                // just under it.
                const double q = std::min(job.quality, 0.8) - 0.1 * step;
                if (q < 0.5 - 1e-9 || isSmaller(temp, *before)) {
                    break;
                }
                reporter.checkCancelled();
                writePicture(q, detailsPointer);
            }
        }
        // The source's bytes can stand in only when the format is the same; a conversion keeps its
        // last encoding even if that is bigger.
        if (!isSmaller(temp, *before) && format == original) {
            removeQuietly(temp);
            bool done = false;
            // With details unwanted, the first choice is a copy of the source stripped of them,
            // provided it did not grow in the process.
            if (!job.keepMetadata && copyWithoutDetails(file, temp, format) &&
                fileSize(temp).value_or(0) <= *before) {
                done = true;
            }
            if (!done) {
                removeQuietly(temp);
                // The stripped copy failed and the source holds a location, so its bytes must not
                // go out. The picture is encoded without details instead, even if that makes it
                // bigger.
                if (!job.keepMetadata && hasLocation(file)) {
                    writePicture(job.quality, nullptr);
                } else {
                    // Reached when the details are wanted or no location was found: the source is
                    // copied as it is, with its details.
                    fs::copy_file(file, temp, fs::copy_options::overwrite_existing);
                }
            }
        }
    }
    // Cancelling is checked once more before commit, after which the output exists under its final
    // name.
    reporter.checkCancelled();
    const fs::path result = pending.commit();
    reporter.progress(1);
    return result;
}

// For a JPEG the segment walk has the last word. Other formats count as having a location if
// either the blobs from libvips or exiv2's own reading shows one. A file libvips cannot open gives
// false, so callers that need certainty must also check that it opens.
bool hasLocation(const fs::path& file) {
    // libvips and exiv2 read only the first EXIF and XMP segment of a JPEG.
    if (const auto jpeg = photo::Details::jpegHasLocation(file)) {
        return *jpeg;
    }
    const auto image = photo::openHeader(file);
    if (!image) {
        return false;
    }
    return photo::Details::hasLocation(blob(*image, "exif-data"), blob(*image, "xmp-data")) ||
           photo::Details::fileHasLocation(file);
}

bool copyWithoutDetails(const fs::path& source, const fs::path& destination,
                        const ImageFormat& format) {
    // The source's orientation is read up front because stripInPlace has to write it back after
    // clearing the rest.
    const auto header = photo::readHeader(source);
    if (!header) {
        return false;
    }
    std::error_code ec;
    // The edit is made on the copy, so the source is never written to.
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        Log::warning("copy " + source.string() + ": " + ec.message());
        removeQuietly(destination);
        return false;
    }
    // Checked after the edit: a copy that still carries a location, no longer opens, or
    // no longer shows upright is never handed out.
    if (!photo::Details::stripInPlace(destination, format.type, header->orientation) ||
        hasLocation(destination) || pixelSize(destination) != pixelSize(source)) {
        // A copy that no longer opens also ends here: it has no pixel size, while the source has
        // one. Sizes are compared as shown, so a lost quarter turn appears as swapped sides.
        removeQuietly(destination);
        return false;
    }
    return true;
}

} // namespace kestrova::ImageEngine
