// Fitting pictures under a size in KB (1 KB = 1000 bytes) and padding JPEGs up to a minimum.
#include "ImageEngine.h"
#include "VipsBridge.h"
#include "core/Log.h"
#include "core/Output.h"

#include <cmath>

namespace kestrova::ImageEngine {
namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Encoded bytes with the extension of the format they are in, which can differ from the source
// file's extension.
struct Fitted {
    std::string data;
    std::string ext;
};

// A failed encode becomes none, which the searches below treat like a result that is too big, so
// one failure does not end them.
std::optional<std::string> encodeQuietly(const VImage& picture, const ImageFormat& format,
                                         double quality, std::optional<double> dpi) {
    try {
        return photo::encode(picture, format, quality, nullptr, dpi);
    } catch (const std::exception& error) {
        Log::warning(std::string("encode in memory: ") + error.what());
        return std::nullopt;
    }
}

int scaledSide(int side, double factor) {
    return std::max(1, int(std::round(side * factor)));
}

std::string underMessage(const fs::path& file, int kb) {
    return "Couldn't get “" + file.filename().string() + "” under " + std::to_string(kb) + " KB.";
}

// The search: quality first, then shrinking by 0.82 a round, at most 12 rounds.
Fitted fitUnderKB(const fs::path& file, int kb, Reporter& reporter) {
    VImage picture = photo::loadUpright(file, std::nullopt);
    const ImageFormat& own = ImageFormat::matching(file);
    // Lossless formats have no quality to search over, so they are fitted as JPEG, and so is HEIC.
    const ImageFormat& format = own.lossy && own != ImageFormat::heic() ? own : ImageFormat::jpeg();
    const size_t limit = size_t(kb) * 1000;
    const auto fits = [&](const std::optional<std::string>& d) { return d && d->size() <= limit; };
    for (int round = 0; round < 12; ++round) {
        reporter.checkCancelled();
        reporter.progress(round / 12.0);
        if (auto d = encodeQuietly(picture, format, 0.95, std::nullopt); fits(d)) {
            return {std::move(*d), format.ext};
        }
        double lo = 0.3;
        double hi = 0.95;
        std::optional<std::string> best;
        // Seven halvings narrow 0.3 to 0.95 down to about 0.005. The first try is 0.625, then
        // 0.7875 if that fits or 0.4625 if not. As `lo` only rises, `best` ends as the highest
        // quality tried that fits.
        for (int i = 0; i < 7; ++i) {
            reporter.checkCancelled();
            const double mid = (lo + hi) * 0.5;
            auto d = encodeQuietly(picture, format, mid, std::nullopt);
            if (fits(d)) {
                best = std::move(d);
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (best) {
            return {std::move(*best), format.ext};
        }
        const int width = scaledSide(picture.width(), 0.82);
        const int height = scaledSide(picture.height(), 0.82);
        // Stops before the picture becomes meaninglessly small: a width of 20 would shrink to 16
        // and ends the search, while 21 gives 17 and goes on.
        if (width < 17) {
            break;
        }
        // Each round shrinks the result of the one before, so the twelfth works at about 0.11 of
        // the original sides. Rendering to memory keeps vips from recomputing the whole chain of
        // scalings at each encode.
        picture = photo::scaleTo(picture, width, height).copy_memory();
    }
    throw KestrovaError(underMessage(file, kb));
}

} // namespace

// Finds the best fit under `kb` first. If that falls short of the minimum, the picture is encoded
// larger, and whatever is still lacking is filled with padding.
fs::path fitToKB(const fs::path& file, int kb, std::optional<int> minKB, Reporter& reporter) {
    // The padded result is held in memory: the bound keeps it a reasonable size.
    if (kb < 1 || kb > kMaxFitKB) {
        throw KestrovaError("The size must be between 1 and 100,000 KB.");
    }
    if (minKB && (*minKB < 0 || *minKB > kMaxFitKB)) {
        throw KestrovaError("The minimum size must be between 0 and 100,000 KB.");
    }
    auto slice = Reporter::slice(reporter, 0, 0.9);
    Fitted fitted = fitUnderKB(file, kb, *slice);
    const size_t limit = size_t(kb) * 1000;
    // A minimum equal to or above `kb` is ignored, since it would leave no room for the padding.
    if (minKB && *minKB < kb && fitted.data.size() < size_t(*minKB) * 1000) {
        const size_t minimum = size_t(*minKB) * 1000;
        // Enlarging starts again from the source, because the search may have shrunk its own copy.
        VImage picture = photo::loadUpright(file, std::nullopt);
        for (int step = 0; step < 6 && fitted.data.size() < minimum; ++step) {
            reporter.checkCancelled();
            const int width = scaledSide(picture.width(), 1.25);
            const int height = scaledSide(picture.height(), 1.25);
            if (width > 8000 || !canvasAllowed(width, height)) {
                break;
            }
            VImage larger = photo::scaleTo(picture, width, height).copy_memory();
            auto d = encodeQuietly(larger, ImageFormat::jpeg(), 0.95, std::nullopt);
            // Too big or failed: the last result that kept under the limit stays in `fitted`.
            if (!d || d->size() > limit) {
                break;
            }
            fitted = {std::move(*d), "jpg"};
            picture = larger;
        }
        if (fitted.data.size() < minimum) {
            // The extra 512 bytes cover the few that padding can fall short by. They cannot break
            // the limit, as the minimum is at least 1000 bytes below it: 99 of 100 KB aims at
            // 99,512 bytes.
            fitted.data = paddedJPEG(fitted.data, int64_t(minimum) + 512);
        }
    }
    const std::string label = minKB ? std::to_string(*minKB) + "-" + std::to_string(kb) + " KB"
                                    : std::to_string(kb) + " KB";
    // The last chance to cancel before an output path is chosen and written to.
    reporter.checkCancelled();
    const fs::path out = Output::url(file, label, fitted.ext, reporter.context());
    PendingFile pending(out);
    Output::writeBytes(pending.tempPath(), fitted.data, out.filename().string());
    const fs::path result = pending.commit();
    reporter.progress(1);
    return result;
}

std::optional<std::string> jpeg(const QImage& picture, double quality, std::optional<double> dpi) {
    return encodeQuietly(photo::fromQImage(picture), ImageFormat::jpeg(), quality, dpi);
}

// Searches quality alone and never resizes, unlike fitToKB, so it throws when even low quality is
// too big.
std::string jpeg(const QImage& picture, int underKB, std::optional<double> dpi) {
    const VImage image = photo::fromQImage(picture);
    // A negative size counts as 0, where nothing fits; cast directly it would wrap to a huge
    // limit.
    const size_t limit = size_t(std::max(0, underKB)) * 1000;
    if (auto d = encodeQuietly(image, ImageFormat::jpeg(), 0.95, dpi); d && d->size() <= limit) {
        return *d;
    }
    double lo = 0.05;
    double hi = 0.95;
    std::optional<std::string> best;
    // Nine halvings of 0.05 to 0.95 leave a step of about 0.002.
    for (int i = 0; i < 9; ++i) {
        const double mid = (lo + hi) * 0.5;
        auto d = encodeQuietly(image, ImageFormat::jpeg(), mid, dpi);
        if (d && d->size() <= limit) {
            best = std::move(d);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    if (!best) {
        throw KestrovaError("This photo can't get under " + std::to_string(underKB) +
                            " KB at this size.");
    }
    return *best;
}

// Inserts comment segments of spaces right after the start marker, so the picture data is
// untouched. Data that does not begin like a JPEG, or already reaches the target, comes back
// unchanged.
std::string paddedJPEG(const std::string& data, int64_t target) {
    if (data.size() <= 3 || uint8_t(data[0]) != 0xFF || uint8_t(data[1]) != 0xD8) {
        return data;
    }
    std::string result = data.substr(0, 2);
    int64_t rest = target - int64_t(data.size());
    if (rest > 4) {
        result.reserve(size_t(target));
    }
    // A segment needs 4 bytes of its own, so up to 4 bytes can stay unfilled: 65,540 missing bytes
    // give one segment of 65,537 and remain 3 short.
    while (rest > 4) {
        // The most one segment can take: 2 marker bytes plus a 16-bit length of at most 65,535,
        // which counts its own two bytes. For 70,000 missing bytes the segments are 65,537 and
        // 4,463 long.
        const int64_t m = std::min<int64_t>(rest, 65537);
        const int64_t length = m - 2;
        result += char(0xFF);
        result += char(0xFE);
        result += char(length / 256);
        result += char(length % 256);
        result.append(size_t(m - 4), ' ');
        rest -= m;
    }
    result.append(data, 2, std::string::npos);
    return result;
}

} // namespace kestrova::ImageEngine
