#include "PhotoTestSupport.h"

#include "photo/Vision.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace kestrova::test {
namespace fs = std::filesystem;

// Each quarter has its own colour, red and green above blue and white, so a turned or mirrored
// picture shows in single pixels. With alpha the right half is fully clear, and an odd middle
// column belongs to the right.
QImage pattern(int width, int height, bool alpha) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            QColor color = !bottom ? (right ? Qt::green : Qt::red) : (right ? Qt::white : Qt::blue);
            if (alpha && right) {
                color.setAlpha(0);
            }
            image.setPixelColor(x, y, color);
        }
    }
    return image.convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied
                                       : QImage::Format_RGB888);
}

QImage noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each is fetched on its own and only its width × 3 colour bytes
        // are filled. The same seed and size give the same picture.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            line[x] = uchar(random() & 0xFF);
        }
    }
    return image;
}

void cutOutWithGrabCut() {
    // A file that is not the network: the engine refuses it by its checksum. It lies in the
    // test process's own temporary folder, which goes when the process ends.
    const fs::path standIn = fs::temp_directory_path() / "not-the-cutout-network.onnx";
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the variable names the file.
    std::ofstream(standIn, std::ios::binary) << "not a network";
    ::setenv("KESTROVA_CUTOUT_MODEL", standIn.c_str(), 1);
}

std::optional<fs::path> previewModelPath() {
    const auto model = cutoutModelPath();
    if (!model) {
        return std::nullopt;
    }
    fs::path copy = model->parent_path() / "isnet-preview-704-fp32.onnx";
    if (!fs::exists(copy)) {
        return std::nullopt;
    }
    return copy;
}

namespace {
Exiv2::ExifData exifData(int orientation, bool gps) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Kestrova Test";
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (gps) {
        exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 3/1";
    }
    return exif;
}
} // namespace

std::string exifBlob(int orientation, bool gps) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exifData(orientation, gps));
    // The length 6 is needed because the header ends in two zero bytes, which a plain C string
    // would lose.
    return std::string("Exif\0\0", 6) + std::string(blob.begin(), blob.end());
}

void writePhoto(const QImage& picture, const fs::path& file, const ImageFormat& format,
                double quality, int orientation, bool gps) {
    if (format == ImageFormat::heic()) {
        PhotoDetails details;
        details.exif = exifBlob(orientation, gps);
        ImageEngine::write(picture, file, format, quality, &details);
        return;
    }
    ImageEngine::write(picture, file, format, quality);
    // An upright picture without GPS stays as the engine wrote it, so it does not get the Make
    // entry either.
    if (orientation == 1 && !gps) {
        return;
    }
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    image->setExifData(exifData(orientation, gps));
    image->writeMetadata();
}

std::map<std::string, std::string> exifOf(const fs::path& file) {
    std::map<std::string, std::string> entries;
    // An exception ends the reading quietly, so an empty map can mean no EXIF or an unreadable
    // file.
    try {
        Exiv2::ExifData data;
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        data = image->exifData();
        if (data.empty()) {
            // Formats this exiv2 cannot open (HEIC): the EXIF block the engine reads.
            const auto details = ImageEngine::metadata(file);
            const std::string blob = details ? details->exif : std::string();
            // The first six bytes are the header that exifBlob also writes, and decoding must
            // start at the TIFF data after it. A block of six bytes or fewer holds no entries and
            // is passed over.
            if (blob.size() > 6) {
                Exiv2::ExifParser::decode(data,
                                          reinterpret_cast<const Exiv2::byte*>(blob.data()) + 6,
                                          uint32_t(blob.size() - 6));
            }
        }
        for (const auto& datum : data) {
            entries[datum.key()] = datum.toString();
        }
    } catch (const std::exception&) {
    }
    return entries;
}

std::shared_ptr<Reporter> reporterFor(const std::filesystem::path& folder) {
    RunContext context;
    context.folderOverride = folder;
    return Reporter::make([](auto, auto) {}, context);
}

} // namespace kestrova::test
