/*
 * Moves pictures between files, libvips images and QImage. loadUpright checks the header first,
 * then decodes at the wanted size into 8-bit sRGB held in memory; encode takes such an image,
 * drops its metadata and writes back just the details and resolution it is given. BMP takes its
 * own path through Qt in both directions, with toQImage and fromQImage as the crossing points.
 * ensureVips has to run before other libvips work, so the functions that may be a caller's first
 * contact with the library call it themselves.
 */
#include "VipsBridge.h"

#include "Details.h"
#include "core/KestrovaError.h"
#include "core/Log.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace kestrova::photo {
namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Compared with width × height in 64 bits, since 50,000 × 50,000 already overflows 32. A picture
// of 40,000 × 25,000 is exactly at the limit and still opens.
constexpr int64_t kMaxSourcePixels = 1'000'000'000;

// Messages for the user name the file alone; the log lines carry the whole path.
std::string quoted(const fs::path& file) {
    return "“" + file.filename().string() + "”";
}

// Takes ownership of a saver's blob and returns its bytes.
std::string takeBlob(VipsBlob* blob) {
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    std::string bytes(static_cast<const char*>(data), length);
    // The data belongs to the blob, so it is released only after the bytes have been copied.
    vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    return bytes;
}

// 8-bit sRGB with 3 (opaque) or 4 (with alpha) bands.
VImage normalise(VImage image) {
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
        // One or two bands under any other label are taken as grey, with or without alpha, because
        // the conversion below needs a source space it knows. The copy changes the label only, not
        // the values; 16-bit data gets the 16-bit grey label so that its range is scaled down
        // correctly.
        if (image.bands() <= 2 && image.interpretation() != VIPS_INTERPRETATION_B_W &&
            image.interpretation() != VIPS_INTERPRETATION_GREY16) {
            image = image.copy(VImage::option()->set(
                "interpretation", image.format() == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16
                                                                       : VIPS_INTERPRETATION_B_W));
        }
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        if (image.format() != VIPS_FORMAT_UCHAR) {
            image = image.cast(VIPS_FORMAT_UCHAR);
        }
    }
    // Bands beyond the fourth are dropped, as later code reads four bands as RGB and alpha.
    if (image.bands() > 4) {
        image = image.extract_band(0, VImage::option()->set("n", 4));
    }
    return image;
}

// Pixels stored in another colour space (Display P3, Adobe RGB …) turned into sRGB through
// the file's own profile: every picture we hand out is sRGB and is written untagged, so
// values left in the original space would show with shifted colours. A profile that cannot
// be used leaves the values as they are.
VImage inSRGB(const VImage& image, const fs::path& file) {
    // Without an embedded profile there is nothing to convert from.
    if (vips_image_get_typeof(image.get_image(), VIPS_META_ICC_NAME) == 0) {
        return image;
    }
    try {
        VImage converted = image.icc_transform("srgb", VImage::option()->set("embedded", true));
        // The values are sRGB now, so no profile should travel on with them.
        converted.remove(VIPS_META_ICC_NAME);
        return converted;
    } catch (const vips::VError& error) {
        Log::warning("colour profile of " + file.string() + ": " + error.what());
        return image;
    }
}

void removeAllFields(VImage& image) {
    gchar** fields = vips_image_get_fields(image.get_image());
    // The list holds copies of the names, so removing fields doesn't disturb the walk through it;
    // the list itself is freed afterwards.
    for (gchar** field = fields; field && *field; ++field) {
        vips_image_remove(image.get_image(), *field);
    }
    g_strfreev(fields);
}

// BMP is decoded by Qt: libvips reads it only through ImageMagick, which stays blocked.
bool looksLikeBmp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    // A file shorter than two bytes fails the read and is no BMP.
    return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

std::unique_ptr<QImageReader> bmpReader(const fs::path& file) {
    auto reader = std::make_unique<QImageReader>(QFile::decodeName(file.c_str()), "bmp");
    // Without this Qt could try its other decoders on a file that the BMP one refuses.
    reader->setAutoDetectImageFormat(false);
    return reader;
}

std::optional<QSize> bmpSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !looksLikeBmp(file)) {
        return std::nullopt;
    }
    // Asks the reader for the size without decoding the pixels.
    const QSize size = bmpReader(file)->size();
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return size;
}

// Maps 0…1 to the savers' 1…100: 0.8 gives 80, 0 gives 1, and anything above 1 gives 100.
int quality100(double quality) {
    return std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
}

// Qt writes BMP; libvips could only through ImageMagick. BMP holds no details beyond the
// resolution.
std::string bmpBytes(const VImage& image, std::optional<double> dpi) {
    QImage picture = toQImage(image);
    if (dpi && *dpi > 0) {
        // BMP stores dots per metre: 300 dpi is 300 / 0.0254, rounded to 11811.
        const int perMetre = int(std::lround(*dpi / 0.0254));
        picture.setDotsPerMeterX(perMetre);
        picture.setDotsPerMeterY(perMetre);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(picture)) {
        throw vips::VError("bmp: " + writer.errorString().toStdString());
    }
    return bytes.toStdString();
}

} // namespace

// Can be called from several threads: the first call does the set-up and the others wait until it
// is finished. A failed start is logged, not thrown, and not tried again.
void ensureVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("kestrova") != 0) {
            Log::warning("libvips failed to start");
        }
        // With no operation cache, a file that has changed on disk is read afresh rather than
        // answered from an earlier result.
        vips_cache_set_max(0);
        // Only the loaders of the formats we accept. The others (SVG, PDF, FITS, MATLAB,
        // CSV, ImageMagick …) parse input we never asked for, and ImageMagick's coders load
        // a library that replaces the process's out-of-memory handler with one that throws
        // its own exception type.
        vips_operation_block_set("VipsForeignLoad", TRUE);
        // Blocking a class also blocks the classes derived from it, so the general block has to
        // come first; the other way round it would undo these exceptions.
        for (const char* allowed :
             {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadWebp",
              "VipsForeignLoadTiff", "VipsForeignLoadNsgif", "VipsForeignLoadHeif"}) {
            vips_operation_block_set(allowed, FALSE);
        }
        vips_operation_block_set("VipsForeignSaveMagick", TRUE);
    });
}

// Gives nothing for a missing file, a folder, a BMP or a format without an allowed loader. Pixels
// are not decoded yet, and sequential access means they can later be read only from top to bottom.
std::optional<VImage> openHeader(const fs::path& file) {
    ensureVips();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || looksLikeBmp(file)) {
        return std::nullopt;
    }
    try {
        // A source never parses "[options]" out of the name, unlike new_from_file.
        return VImage::new_from_source(vips::VSource::new_from_file(file.c_str()), "",
                                       VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (const vips::VError& error) {
        Log::warning("open " + file.string() + ": " + error.what());
        return std::nullopt;
    }
}

// The size is as stored, before any turn by the orientation. A BMP is refused by openHeader and
// therefore reaches the second step, where orientation 1 stands for upright.
std::optional<Header> readHeader(const fs::path& file) {
    if (const auto image = openHeader(file)) {
        return Header{image->width(), image->height(),
                      vips_image_get_orientation(image->get_image())};
    }
    if (const auto size = bmpSize(file)) {
        return Header{size->width(), size->height(), 1, true};
    }
    return std::nullopt;
}

VImage loadUpright(const fs::path& file, std::optional<int> maxPixel) {
    const auto header = readHeader(file);
    if (!header) {
        throw KestrovaError("Couldn't open " + quoted(file) + ".");
    }
    // Decoding even to a small size reads every source pixel: refuse absurd headers.
    if (int64_t(header->width) * header->height > kMaxSourcePixels) {
        throw KestrovaError(quoted(file) + " is too large to open.");
    }
    // The longest side stays the same when a picture is turned, so the limit holds whatever the
    // orientation. A 6000 × 4000 picture with maxPixel 3000 gets limit 3000 and scale 0.5; with
    // 8000 it keeps its own size, as nothing is enlarged. A maxPixel of zero or less counts as 1.
    const int n = std::max(header->width, header->height);
    const int limit = std::max(1, maxPixel && *maxPixel < n ? *maxPixel : n);
    const double scale = double(limit) / double(n);
    // Tests the size after scaling, so a large source can still be opened small.
    if (!ImageEngine::canvasAllowed(std::round(header->width * scale),
                                    std::round(header->height * scale))) {
        throw KestrovaError(quoted(file) + " is too large to open.");
    }
    if (header->bmp) {
        const auto reader = bmpReader(file);
        // The scaled size must be set before reading. The lower bound of 1 matters for thin
        // pictures: 3000 × 10 reduced to 100 would otherwise be 0 high.
        if (limit < n) {
            reader->setScaledSize(QSize(std::max(1, int(std::lround(header->width * scale))),
                                        std::max(1, int(std::lround(header->height * scale)))));
        }
        const QImage picture = reader->read();
        if (picture.isNull()) {
            Log::warning("decode " + file.string() + ": " + reader->errorString().toStdString());
            throw KestrovaError("Couldn't decode " + quoted(file) + ".");
        }
        return fromQImage(picture);
    }
    try {
        // The thumbnail fits a square of `limit`, only ever shrinks, and is turned upright by the
        // file's orientation on the way. A truncated file raises an error instead of giving a
        // partly filled picture.
        const VImage image =
            VImage::thumbnail_source(vips::VSource::new_from_file(file.c_str()), limit,
                                     VImage::option()
                                         ->set("height", limit)
                                         ->set("size", VIPS_SIZE_DOWN)
                                         ->set("option_string", "fail_on=truncated"));
        // The profile has to be applied first, as it describes the file's own values and not those
        // normalise makes. libvips works lazily: copy_memory forces the decoding here, where its
        // errors are still caught, and leaves a result that no longer reads from the file.
        return normalise(inSRGB(image, file)).copy_memory();
    } catch (const vips::VError& error) {
        Log::warning("decode " + file.string() + ": " + error.what());
        throw KestrovaError("Couldn't decode " + quoted(file) + ".");
    }
}

// Width and height are scaled independently, so the caller must keep the proportions if they
// matter.
VImage scaleTo(const VImage& image, int width, int height) {
    if (image.width() == width && image.height() == height) {
        return image;
    }
    // Resampling straight alpha would blend the colour of invisible pixels into the edges
    // (dark fringes around a cut-out or logo): scale premultiplied, then undo it.
    const bool alpha = hasAlpha(image);
    const VImage source = alpha ? image.premultiply() : image;
    VImage scaled = source.resize(double(width) / image.width(),
                                  VImage::option()->set("vscale", double(height) / image.height()));
    if (alpha) {
        // Premultiplying made the values floating point. The cast cuts fractions off, so without
        // rint 254.7 would become 254 and the picture would darken slightly.
        scaled = scaled.unpremultiply().rint().cast(VIPS_FORMAT_UCHAR);
    }
    // resize rounds its output size; make it exact.
    if (scaled.width() != width || scaled.height() != height) {
        // A missing row or column repeats the edge pixels; the default fill would show as a black
        // line.
        scaled =
            scaled.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return scaled;
}

bool hasAlpha(const VImage& image) {
    // Two bands are grey with alpha, four are RGB with alpha. The count alone decides, so the
    // image must have been through normalise: four CMYK bands would pass for alpha.
    return image.bands() == 2 || image.bands() == 4;
}

std::string encode(const VImage& input, const ImageFormat& format, double quality,
                   const PhotoDetails* details, std::optional<double> dpi) {
    ensureVips();
    // A VImage is a shared handle, so the fields are removed from a copy and the caller's image
    // keeps its own.
    VImage image = input.copy();
    removeAllFields(image);
    // Formats without alpha get the picture over white, with one value for each colour band; the
    // default background is black.
    if (!format.alpha && hasAlpha(image)) {
        std::vector<double> white(size_t(image.bands() - 1), 255.0);
        image = image.flatten(VImage::option()->set("background", white)).cast(VIPS_FORMAT_UCHAR);
    }
    std::string exif; // written separately into TIFF, whose saver leaves EXIF out
    if (details) {
        const PhotoDetails clean = Details::forRewrite(*details);
        exif = clean.exif;
        if (!clean.exif.empty()) {
            vips_image_set_blob_copy(image.get_image(), "exif-data", clean.exif.data(),
                                     clean.exif.size());
        }
        if (!clean.xmp.empty()) {
            vips_image_set_blob_copy(image.get_image(), "xmp-data", clean.xmp.data(),
                                     clean.xmp.size());
        }
        if (!clean.iptc.empty()) {
            vips_image_set_blob_copy(image.get_image(), "iptc-data", clean.iptc.data(),
                                     clean.iptc.size());
        }
        // The pixels are expected upright, as loadUpright returns them. An older orientation
        // written along would make viewers turn them a second time.
        image.set("orientation", 1);
        // A resolution passed in by the caller wins over the one in the details.
        if (!dpi) {
            dpi = details->dpi;
        }
    }
    if (dpi && *dpi > 0) {
        // libvips counts pixels per millimetre, so 300 dpi is stored as 11.81; the unit field
        // makes savers express it in inches. The copy carries the details set above along.
        image = image.copy(VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
        image.set("resolution-unit", "in");
    }
    // Every field of the source was removed above, so without details only what is set
    // here (the resolution) can be written.
    const bool strip = details == nullptr && !dpi;
    const int q = quality100(quality);
    switch (format.type) {
    case FileType::JPEG:
        return takeBlob(image.jpegsave_buffer(VImage::option()->set("Q", q)->set("strip", strip)));
    case FileType::PNG:
        return takeBlob(image.pngsave_buffer(VImage::option()->set("strip", strip)));
    case FileType::HEIC:
        return takeBlob(
            image.heifsave_buffer(VImage::option()
                                      ->set("Q", q)
                                      ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)
                                      ->set("strip", strip)));
    case FileType::WebP:
        return takeBlob(image.webpsave_buffer(VImage::option()->set("Q", q)->set("strip", strip)));
    case FileType::TIFF: {
        auto options = VImage::option()
                           ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
                           ->set("strip", strip);
        if (dpi) {
            options->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH);
        }
        // The EXIF block is put into the finished TIFF bytes, so this has to follow the saver.
        const std::string bytes = takeBlob(image.tiffsave_buffer(options));
        return exif.empty() ? bytes : Details::withExif(bytes, exif);
    }
    case FileType::GIF:
        return takeBlob(image.gifsave_buffer(VImage::option()->set("strip", strip)));
    case FileType::BMP:
        return bmpBytes(image, dpi);
    default:
        break;
    }
    throw KestrovaError("This computer can't write " + format.title + " files.");
}

bool canEncode(const ImageFormat& format) {
    ensureVips();
    try {
        // Encodes a real 2 × 2 picture, because a saver can be present while the codec it needs,
        // such as HEVC for HEIC, is not. The sRGB label makes the probe resemble the pictures
        // encoded in practice.
        const VImage probe =
            VImage::black(2, 2, VImage::option()->set("bands", 3))
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return !encode(probe, format, 0.5, nullptr, std::nullopt).empty();
    } catch (const std::exception& error) {
        Log::warning("no encoder for " + format.title + ": " + error.what());
        return false;
    }
}

QImage toQImage(const VImage& input) {
    // Brings the image to 8-bit sRGB, so that the band count below picks between the two QImage
    // layouts.
    const VImage image = normalise(input);
    const int width = image.width();
    const int height = image.height();
    const int bands = image.bands();
    const bool alpha = bands == 4;
    QImage picture(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (picture.isNull()) {
        throw KestrovaError("There isn't enough memory for this picture.");
    }
    size_t size = 0;
    // Runs the whole pipeline into a new block that belongs to this function and is freed once the
    // rows are copied.
    void* pixels = image.write_to_memory(&size);
    const auto* source = static_cast<const uchar*>(pixels);
    const size_t row = size_t(width) * size_t(bands);
    // QImage pads each row to a multiple of four bytes while libvips packs them: five RGB pixels
    // take 15 bytes here and 16 there. One copy of the whole block would slant the picture.
    for (int y = 0; y < height; ++y) {
        std::memcpy(picture.scanLine(y), source + size_t(y) * row, row);
    }
    g_free(pixels);
    // libvips delivers straight alpha, so the pixels are copied in under that format and
    // premultiplied only afterwards.
    if (alpha) {
        picture.convertTo(QImage::Format_RGBA8888_Premultiplied);
    }
    return picture;
}

VImage fromQImage(const QImage& picture) {
    ensureVips();
    const bool alpha = picture.hasAlphaChannel();
    // Also undoes premultiplied alpha, as the libvips side works with straight values.
    const QImage plain =
        picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    const size_t row = size_t(plain.width()) * size_t(bands);
    std::string buffer(row * size_t(plain.height()), '\0');
    // Leaves out QImage's row padding, since new_from_memory expects packed rows.
    for (int y = 0; y < plain.height(); ++y) {
        std::memcpy(buffer.data() + size_t(y) * row, plain.constScanLine(y), row);
    }
    // new_from_memory only refers to the buffer, which is gone when this function returns;
    // copy_memory gives the image pixels of its own. The sRGB label lets normalise pass the image
    // through without converting it.
    return VImage::new_from_memory(buffer.data(), buffer.size(), plain.width(), plain.height(),
                                   bands, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

} // namespace kestrova::photo
