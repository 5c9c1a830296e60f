/*
 * Finds, edits and removes the details embedded in pictures, going through exiv2 for parsed data
 * and walking JPEG segments by hand where a whole file has to be searched. The location checks
 * lean towards yes: a JPEG that breaks off or holds an unknown kind of APP1 segment is reported as
 * having one. Exiv2 work runs under the mutex from exivLock(), which also sets the library up on
 * first use. That mutex is not recursive, so a function holding it must not call another that
 * takes it; the JPEG walk therefore runs unlocked and lets hasLocation lock for each segment.
 */
#include "Details.h"

#include "core/Log.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <fstream>
#include <map>
#include <mutex>

namespace kestrova::photo::Details {
namespace fs = std::filesystem;

namespace {

// The lengths are spelled out because these headers contain zero bytes, at which a string built
// from the bare literal would stop.
const std::string kExifHeader("Exif\0\0", 6);
const std::string kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kExtendedXmpHeader("http://ns.adobe.com/xmp/extension/\0", 35);
// Larger files are not read whole to be checked; they count as unchecked.
constexpr std::streamoff kMaxCheckedFile = 512LL << 20;

// A text shorter than the prefix is simply unequal, since substr clamps the length, so short
// payloads need no check beforehand.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The cast matters where char is signed: 0xFF would otherwise come out as -1 and match no marker.
// There is no bounds check, so callers compare `at` with the size first.
unsigned byteAt(std::string_view data, size_t at) {
    return static_cast<unsigned char>(data[at]);
}

// Walks one JPEG stream (and the ones stored after it, as phones store their previews and
// depth maps) segment by segment. Every EXIF and XMP segment is read, extended XMP put
// together first. Anything that cannot be walked to its end counts as a location.
bool jpegStreamHasLocation(std::string_view data, int depth) {
    // Depth bounds the recursion over stored streams: depths 0 to 8 are walked, and a tenth stream
    // is reported as a location without being read.
    if (depth > 8 || data.size() < 4 || byteAt(data, 0) != 0xFF || byteAt(data, 1) != 0xD8) {
        return true;
    }
    std::string xmp;
    // The map sorts by offset, so the chunks join in the right order even if the file stores them
    // in another.
    std::map<uint32_t, std::string> extended; // offset → chunk
    size_t at = 2;
    while (true) {
        // Each turn must begin on a marker. A scan that ran to the end of the data without meeting
        // one also ends up here.
        if (at + 2 > data.size() || byteAt(data, at) != 0xFF) {
            return true;
        }
        while (at + 1 < data.size() && byteAt(data, at + 1) == 0xFF) {
            ++at; // fill bytes
        }
        // Reached when the fill bytes run to the end of the data and no marker code follows.
        if (at + 2 > data.size()) {
            return true;
        }
        const unsigned marker = byteAt(data, at + 1);
        at += 2;
        if (marker == 0xD9) {
            break;
        }
        // TEM and the restart markers stand alone, with no length field to read after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;
        }
        if (at + 2 > data.size()) {
            return true;
        }
        // The length is big-endian and counts its own two bytes: 0x00 0x10 is 16, which leaves 14
        // bytes of payload. A value below 2 would make the subtraction further down wrap around.
        const size_t length = byteAt(data, at) * 256 + byteAt(data, at + 1);
        if (length < 2 || at + length > data.size()) {
            return true;
        }
        const std::string_view payload = data.substr(at + 2, length - 2);
        at += length;
        if (marker == 0xE1) {
            if (startsWith(payload, kExifHeader)) {
                // The header stays on the blob because decodeExif strips it. No lock is held here,
                // as hasLocation takes it.
                if (hasLocation(std::string(payload), {})) {
                    return true;
                }
            } else if (startsWith(payload, kXmpHeader)) {
                // XMP is collected and searched once after the walk, so a property name split
                // between two extended chunks is still found.
                xmp += payload.substr(kXmpHeader.size());
            } else if (startsWith(payload, kExtendedXmpHeader)) {
                // GUID (32), full length (4), offset (4), then the chunk.
                const size_t head = kExtendedXmpHeader.size() + 40;
                if (payload.size() < head) {
                    return true;
                }
                const size_t o = kExtendedXmpHeader.size() + 36;
                // With the 35-byte header, the offset field starts at byte 71 and the chunk at
                // byte 75. The four bytes are big-endian: 00 01 00 00 gives 65536.
                const uint32_t offset =
                    uint32_t(byteAt(payload, o)) << 24 | uint32_t(byteAt(payload, o + 1)) << 16 |
                    uint32_t(byteAt(payload, o + 2)) << 8 | byteAt(payload, o + 3);
                // Chunks that claim the same offset are appended, not overwritten, so the text of
                // both is searched.
                extended[offset] += payload.substr(head);
            } else {
                return true; // an APP1 of a kind we do not know
            }
        } else if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a
            // restart.
            while (at + 1 < data.size() &&
                   !(byteAt(data, at) == 0xFF && byteAt(data, at + 1) != 0x00 &&
                     (byteAt(data, at + 1) < 0xD0 || byteAt(data, at + 1) > 0xD7))) {
                // The scan stops with `at` on the 0xFF, and the outer loop takes over from there.
                // That way the tables and further scans of a progressive JPEG are walked too.
                ++at;
            }
        }
    }
    for (const auto& [offset, chunk] : extended) {
        xmp += chunk;
    }
    if (hasLocation({}, xmp)) {
        return true;
    }
    // After the picture: nothing, padding, or further JPEG streams.
    std::string_view rest = data.substr(at);
    // 0xFF counts as padding unless 0xD8 follows it: in 00 FF FF D8 the first two bytes are
    // dropped and the walk restarts at FF D8.
    while (!rest.empty() && (rest.front() == '\0' || byteAt(rest, 0) == 0xFF) &&
           !(rest.size() >= 2 && byteAt(rest, 0) == 0xFF && byteAt(rest, 1) == 0xD8)) {
        rest.remove_prefix(1);
    }
    // Other trailing data fails the start test of the next call and so counts as a location.
    return !rest.empty() && jpegStreamHasLocation(rest, depth + 1);
}

// call_once finishes the setup before any caller gets the mutex, even when several threads arrive
// together. Exiv2's own log is muted, so failures are reported here through the exceptions that
// callers catch.
std::mutex& exivLock() {
    static std::mutex lock;
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
    return lock;
}

// The TIFF structure inside a blob, with or without the APP1 "Exif\0\0" header.
std::string tiffPart(const std::string& exif) {
    return exif.compare(0, kExifHeader.size(), kExifHeader) == 0 ? exif.substr(kExifHeader.size())
                                                                 : exif;
}

// Expects the caller to hold exivLock(). Returns false for a blob shorter than the 8-byte TIFF
// header and lets exiv2's exceptions through. `order` receives the byte order of the blob, which
// forRewrite needs to encode it the same way.
bool decodeExif(const std::string& exif, Exiv2::ExifData& data, Exiv2::ByteOrder& order) {
    const std::string tiff = tiffPart(exif);
    if (tiff.size() < 8) {
        return false;
    }
    order = Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                      uint32_t(tiff.size()));
    return true;
}

// The key may be absent, and erasing end() is undefined, hence the test.
void eraseKey(Exiv2::ExifData& data, const char* key) {
    const auto found = data.findKey(Exiv2::ExifKey(key));
    if (found != data.end()) {
        data.erase(found);
    }
}

void eraseKey(Exiv2::XmpData& data, const char* key) {
    const auto found = data.findKey(Exiv2::XmpKey(key));
    if (found != data.end()) {
        data.erase(found);
    }
}

} // namespace

// Starts from a full copy, so the fields not edited here pass through unchanged. EXIF and XMP have
// separate try blocks, so a failure in one does not cost the other.
PhotoDetails forRewrite(const PhotoDetails& details) {
    PhotoDetails result = details;
    std::lock_guard guard(exivLock());
    try {
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (!details.exif.empty() && decodeExif(details.exif, exif, order)) {
            // The tag is added if it was missing. The uint16_t makes it a SHORT, the type EXIF
            // prescribes for orientation.
            exif["Exif.Image.Orientation"] = uint16_t(1);
            eraseKey(exif, "Exif.Photo.PixelXDimension");
            eraseKey(exif, "Exif.Photo.PixelYDimension");
            eraseKey(exif, "Exif.Image.ImageWidth");
            eraseKey(exif, "Exif.Image.ImageLength");
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, order, exif);
            // The encoder yields a bare TIFF structure, so the APP1 header is put back in front.
            result.exif = kExifHeader + std::string(blob.begin(), blob.end());
        }
    } catch (const std::exception& error) {
        // Unreadable EXIF is dropped rather than written with a wrong orientation.
        Log::warning(std::string("exif rewrite: ") + error.what());
        result.exif.clear();
    }
    try {
        Exiv2::XmpData xmp;
        if (!details.xmp.empty() && Exiv2::XmpParser::decode(xmp, details.xmp) == 0) {
            // Unlike in EXIF, the property is changed only where it already exists.
            if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end()) {
                xmp["Xmp.tiff.Orientation"] = "1";
            }
            eraseKey(xmp, "Xmp.exif.PixelXDimension");
            eraseKey(xmp, "Xmp.exif.PixelYDimension");
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::omitPacketWrapper) == 0) {
                result.xmp = packet;
            }
        }
    } catch (const std::exception& error) {
        Log::warning(std::string("xmp rewrite: ") + error.what());
        result.xmp.clear();
    }
    return result;
}

std::optional<double> dpiOf(const std::string& exif) {
    if (exif.empty()) {
        return std::nullopt;
    }
    std::lock_guard guard(exivLock());
    try {
        Exiv2::ExifData data;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (!decodeExif(exif, data, order)) {
            return std::nullopt;
        }
        const auto resolution = data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        if (resolution == data.end() || resolution->count() < 1) {
            return std::nullopt;
        }
        const auto unitEntry = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        // EXIF's default unit is the inch.
        const long unit = unitEntry == data.end() ? 2 : unitEntry->toLong();
        const double value = resolution->toFloat();
        // Written as a negation so that NaN is rejected too. Unit 1 means no absolute unit, which
        // says nothing about inches.
        if (!(value > 0) || (unit != 2 && unit != 3)) {
            return std::nullopt;
        }
        // For example, 118 pixels per centimetre become 299.72 dpi.
        return unit == 3 ? value * 2.54 : value;
    } catch (const std::exception& error) {
        Log::warning(std::string("exif resolution: ") + error.what());
        return std::nullopt;
    }
}

// The caller must not hold exivLock(). The XMP search needs no parser and runs before the lock is
// taken.
bool hasLocation(const std::string& exif, const std::string& xmp) {
    // Raw XMP is text; any GPS property names a location.
    if (xmp.find("GPSLatitude") != std::string::npos ||
        xmp.find("GPSLongitude") != std::string::npos) {
        return true;
    }
    if (exif.empty()) {
        return false;
    }
    std::lock_guard guard(exivLock());
    try {
        Exiv2::ExifData data;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (!decodeExif(exif, data, order)) {
            return false;
        }
        for (const auto& datum : data) {
            // Any tag of the GPS group is enough, even one without coordinates.
            if (datum.groupName() == "GPSInfo") {
                return true;
            }
        }
    } catch (const std::exception& error) {
        // Details we cannot read may still hold a location: treat them as if they do.
        Log::warning(std::string("exif read: ") + error.what());
        return true;
    }
    return false;
}

std::string withExif(const std::string& tiff, const std::string& exif) {
    std::lock_guard guard(exivLock());
    try {
        Exiv2::ExifData data;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (!decodeExif(exif, data, order)) {
            return tiff;
        }
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                               long(tiff.size()));
        if (!image.get()) {
            return tiff;
        }
        // Reading first loads the XMP and IPTC already in the file, so that writeMetadata writes
        // them back instead of dropping them.
        image->readMetadata();
        image->setExifData(data);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // The edited file exists only in the image's own memory io; it is rewound so that the read
        // returns it from the first byte.
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        return std::string(reinterpret_cast<const char*>(written.pData_), size_t(written.size_));
    } catch (const std::exception& error) {
        Log::warning(std::string("exif into tiff: ") + error.what());
        return tiff;
    }
}

std::optional<bool> jpegHasLocation(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    // A file that is too short or cannot be opened also gives none, which sends
    // ImageEngine::hasLocation on to its other checks.
    if (!in.read(magic, 2) || uint8_t(magic[0]) != 0xFF || uint8_t(magic[1]) != 0xD8) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which counts as unchecked just like a file over the limit.
    if (size < 0 || size > kMaxCheckedFile) {
        return true;
    }
    std::string data(size_t(size), '\0');
    in.seekg(0);
    if (!in.read(data.data(), size)) {
        return true;
    }
    return jpegStreamHasLocation(data, 0);
}

bool fileHasLocation(const fs::path& file) {
    std::lock_guard guard(exivLock());
    try {
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) {
            return false;
        }
        image->readMetadata();
        for (const auto& datum : image->exifData()) {
            if (datum.groupName() == "GPSInfo") {
                return true;
            }
        }
        for (const auto& datum : image->xmpData()) {
            // Searching backwards from position 0 makes this a prefix test: GPSLatitude matches, a
            // name with GPS further in does not.
            if (datum.tagName().rfind("GPS", 0) == 0) {
                return true;
            }
        }
    } catch (const std::exception&) {
        // Not a format exiv2 knows (GIF, BMP …): the libvips reading decides.
    }
    return false;
}

bool stripInPlace(const fs::path& file, FileType expected, int orientation) {
    std::lock_guard guard(exivLock());
    try {
        // The type is read from the content, so a PNG named .jpg is refused when JPEG is expected.
        const int type = Exiv2::ImageFactory::getType(file.string());
        const bool matches = (expected == FileType::JPEG && type == Exiv2::ImageType::jpeg) ||
                             (expected == FileType::PNG && type == Exiv2::ImageType::png) ||
                             (expected == FileType::TIFF && type == Exiv2::ImageType::tiff) ||
                             (expected == FileType::WebP && type == Exiv2::ImageType::webp);
        if (!matches) {
            return false;
        }
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) {
            return false;
        }
        image->readMetadata();
        image->clearExifData();
        image->clearIptcData();
        image->clearXmpData();
        // Exiv2 keeps the raw XMP packet beside the parsed properties, so both have to be cleared.
        image->clearXmpPacket();
        image->clearComment();
        if (orientation != 1) {
            image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        }
        image->writeMetadata();
        return true;
    } catch (const std::exception& error) {
        // The file may already be partly changed at this point; copyWithoutDetails deletes its
        // copy when it gets false.
        Log::warning("strip details of " + file.string() + ": " + error.what());
        return false;
    }
}

} // namespace kestrova::photo::Details
