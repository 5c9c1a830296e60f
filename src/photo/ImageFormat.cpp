/*
 * Holds one shared, constant description per picture format and narrows the set to those the
 * encoder can really write. Each accessor builds its format on first use; writable() probes the
 * table once through photo::canEncode and keeps copies of what passes, and matching() searches
 * that filtered list for a file's type. Returned references point at statics, so callers may keep
 * them while the program runs.
 */
#include "ImageFormat.h"

#include "VipsBridge.h"

#include <algorithm>
#include <array>

namespace kestrova {
namespace {

ImageFormat make(FileType type, const char* title, const char* ext, bool lossy, bool alpha) {
    return ImageFormat{type, title, ext, lossy, alpha};
}

// The order here becomes the order of writable(), and so the order in which matching() tries
// formats. Going through the accessors makes each format exist before its address is stored.
const std::array<const ImageFormat*, 7>& allFormats() {
    static const std::array<const ImageFormat*, 7> all{
        &ImageFormat::jpeg(), &ImageFormat::png(), &ImageFormat::heic(), &ImageFormat::webp(),
        &ImageFormat::tiff(), &ImageFormat::gif(), &ImageFormat::bmp()};
    return all;
}

} // namespace

std::string ImageFormat::id() const {
    switch (type) {
    case FileType::JPEG:
        return "public.jpeg";
    case FileType::PNG:
        return "public.png";
    case FileType::HEIC:
        return "public.heic";
    case FileType::WebP:
        return "org.webmproject.webp";
    case FileType::TIFF:
        return "public.tiff";
    case FileType::GIF:
        return "com.compuserve.gif";
    case FileType::BMP:
        return "com.microsoft.bmp";
    // Other file types get the generic picture identifier, so the result is not empty for them
    // either.
    default:
        return "public.image";
    }
}

const ImageFormat& ImageFormat::jpeg() {
    static const ImageFormat f = make(FileType::JPEG, "JPG", "jpg", true, false);
    return f;
}
const ImageFormat& ImageFormat::png() {
    static const ImageFormat f = make(FileType::PNG, "PNG", "png", false, true);
    return f;
}
const ImageFormat& ImageFormat::heic() {
    static const ImageFormat f = make(FileType::HEIC, "HEIC", "heic", true, true);
    return f;
}
const ImageFormat& ImageFormat::webp() {
    static const ImageFormat f = make(FileType::WebP, "WebP", "webp", true, true);
    return f;
}
const ImageFormat& ImageFormat::tiff() {
    static const ImageFormat f = make(FileType::TIFF, "TIFF", "tiff", false, true);
    return f;
}
const ImageFormat& ImageFormat::gif() {
    static const ImageFormat f = make(FileType::GIF, "GIF", "gif", false, true);
    return f;
}
const ImageFormat& ImageFormat::bmp() {
    static const ImageFormat f = make(FileType::BMP, "BMP", "bmp", false, false);
    return f;
}

const std::vector<ImageFormat>& ImageFormat::writable() {
    static const std::vector<ImageFormat> formats = [] {
        std::vector<ImageFormat> result;
        for (const ImageFormat* format : allFormats()) {
            if (photo::canEncode(*format)) {
                result.push_back(*format);
            }
        }
        return result;
    }();
    return formats;
}

// The first writable format the type conforms to wins. When none fits, jpeg() is returned
// directly, without asking whether JPG passed the encoder probe.
const ImageFormat& ImageFormat::matching(const std::filesystem::path& file) {
    const FileType type = typeOf(file).value_or(FileType::JPEG);
    for (const ImageFormat& format : writable()) {
        if (conforms(type, format.type)) {
            return format;
        }
    }
    return jpeg();
}

} // namespace kestrova
