/*
 * Checks how photos are brought under a size limit and, where a minimum is asked for, padded up to
 * it. The first tests take paddedJPEG alone and follow the comment segments it inserts byte by
 * byte. The FitToKB tests then run the whole path from file to named result, including refusals
 * and the minimum that relies on that padding. The last test covers the in-memory jpeg call, which
 * keeps the pixel size and fails when the limit can't be met.
 */
#include "PhotoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {
namespace fs = std::filesystem;
using test::reporterFor;
using test::ScratchDir;

// Only the two start bytes make this a JPEG. The filler can't be mistaken for padding, which is
// made of spaces. The length must be at least 2.
std::string fakeJPEG(size_t length) {
    std::string data(length, 'x');
    data[0] = char(0xFF);
    data[1] = char(0xD8);
    return data;
}

TEST(PaddedJPEG, SegmentsFollowTheByteTable) {
    const struct {
        size_t original;
        int64_t target;
        std::vector<size_t> segments; // whole segment sizes m
    } cases[] = {
        {10'000, 20'512, {10'512}},
        {10'000, 200'512, {65'537, 65'537, 59'438}},
        {10'000, 10'004, {}},  // at most 4 bytes short: unchanged
        {10'000, 10'005, {5}}, // the smallest segment: one space
        {10'000, 75'537, {65'537}},
        {10'000, 75'538, {65'537}}, // one byte left over is not a segment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string original = fakeJPEG(c.original);
        const std::string padded = ImageEngine::paddedJPEG(original, c.target);
        // Padding goes straight after the two start bytes, ahead of all other data.
        size_t at = 2;
        for (const size_t m : c.segments) {
            ASSERT_EQ(uint8_t(padded[at]), 0xFF);
            ASSERT_EQ(uint8_t(padded[at + 1]), 0xFE);
            const size_t length = size_t(uint8_t(padded[at + 2])) * 256 + uint8_t(padded[at + 3]);
            EXPECT_EQ(length, m - 2);
            EXPECT_EQ(padded.substr(at + 4, m - 4), std::string(m - 4, ' '));
            at += m;
        }
        EXPECT_EQ(padded.substr(0, 2), original.substr(0, 2));
        EXPECT_EQ(padded.substr(at), original.substr(2));
        EXPECT_LE(int64_t(padded.size()), std::max<int64_t>(c.target, int64_t(c.original)));
        // A gap of 1 to 4 bytes can't hold a segment, so the result may stay that much short of
        // the target.
        EXPECT_GE(int64_t(padded.size()), c.target - 4);
    }
    // 10,512 bytes of padding give a length field of 10,510, which is 0x290E with the high byte
    // first.
    EXPECT_EQ(ImageEngine::paddedJPEG(fakeJPEG(10'000), 20'512).substr(2, 4),
              std::string("\xFF\xFE\x29\x0E", 4));
}

TEST(PaddedJPEG, LeavesOtherDataAlone) {
    EXPECT_EQ(ImageEngine::paddedJPEG("\x89PNG\r\n", 50'000), "\x89PNG\r\n");
    // Starts like a JPEG but has only three bytes, so it comes back unpadded.
    EXPECT_EQ(ImageEngine::paddedJPEG("\xFF\xD8\xFF", 50'000), "\xFF\xD8\xFF");
}

TEST(FitToKB, ResultIsAtMostTheLimitInTheRightFormat) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const struct {
        const char* name;
        const ImageFormat& format;
        int kb;
        const char* expected;
    } cases[] = {
        {"a.jpg", ImageFormat::jpeg(), 20, "a 20 KB.jpg"},
        {"b.webp", ImageFormat::webp(), 20, "b 20 KB.webp"},
        {"c.png", ImageFormat::png(), 20, "c 20 KB.jpg"},
        {"d.heic", ImageFormat::heic(), 20, "d 20 KB.jpg"},
        {"tiny.jpg", ImageFormat::jpeg(), 3, "tiny 3 KB.jpg"}, // needs shrinking
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writePhoto(test::noise(320, 240), file, c.format, 0.95, 1, false);
        const fs::path out = ImageEngine::fitToKB(file, c.kb, std::nullopt, *reporter);
        EXPECT_EQ(out.filename(), c.expected);
        // A KB is 1,000 bytes here, not 1,024.
        EXPECT_LE(fs::file_size(out), size_t(c.kb) * 1000);
        // Nothing of the original's details (encoders may add a bare resolution block).
        EXPECT_EQ(test::exifOf(out).count("Exif.Image.Make"), 0u);
        EXPECT_FALSE(ImageEngine::hasLocation(out));
    }
}

TEST(FitToKB, ImpossibleTargetsSaySo) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const fs::path file = dir / "tiny.png";
    ImageEngine::write(test::noise(20, 20), file, ImageFormat::png(), 1);
    const struct {
        int kb;
        std::optional<int> minKB;
        const char* message;
    } refused[] = {
        {0, std::nullopt, "The size must be between 1 and 100,000 KB."},
        {2'000'000'000, std::nullopt, "The size must be between 1 and 100,000 KB."},
        {50, -1, "The minimum size must be between 0 and 100,000 KB."},
        {100'000, 2'000'000'000, "The minimum size must be between 0 and 100,000 KB."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.kb);
        try {
            ImageEngine::fitToKB(file, c.kb, c.minKB, *reporter);
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Noise still needs several KB after eleven shrinks to 11 % of its sides.
    const fs::path noisy = dir / "noisy.jpg";
    // 11 % of 1,200 is about 132 pixels a side.
    test::writePhoto(test::noise(1200, 1200), noisy, ImageFormat::jpeg(), 0.9, 1, false);
    try {
        ImageEngine::fitToKB(noisy, 1, std::nullopt, *reporter);
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "Couldn't get “noisy.jpg” under 1 KB.");
    }
    EXPECT_TRUE(!fs::exists(dir.path() / "out") || fs::is_empty(dir.path() / "out"));
}

TEST(FitToKB, MinimumIsReachedByEnlargingThenPaddingWithPixelsUnchanged) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const fs::path file = dir / "flat.png";
    ImageEngine::write(test::pattern(8, 8), file, ImageFormat::png(), 1); // compresses to ~1 KB
    const fs::path out = ImageEngine::fitToKB(file, 50, 20, *reporter);
    EXPECT_EQ(out.filename(), "flat 20-50 KB.jpg");
    const auto size = fs::file_size(out);
    // The padding aims 512 bytes above the 20 KB minimum, at 20,512, and may end up to 4 bytes
    // short of that.
    EXPECT_LE(size, 20'512u);
    EXPECT_GE(size, 20'508u);

    // The padding is only comments: strip them and the picture decodes the same.
    const std::string padded = test::readFile(out);
    std::string unpadded = padded.substr(0, 2);
    size_t at = 2;
    while (uint8_t(padded[at]) == 0xFF && uint8_t(padded[at + 1]) == 0xFE) {
        // The length field leaves out the two marker bytes, hence the extra 2. The walk ends at
        // the first segment that isn't a comment.
        at += 2 + size_t(uint8_t(padded[at + 2])) * 256 + uint8_t(padded[at + 3]);
    }
    unpadded += padded.substr(at);
    // Without this, a result that was never padded would be compared with itself and pass.
    ASSERT_LT(unpadded.size(), padded.size());
    test::writeFile(dir / "unpadded.jpg", unpadded);
    EXPECT_EQ(ImageEngine::load(out), ImageEngine::load(dir / "unpadded.jpg"));

    // A minimum at or above the limit changes only the name.
    const fs::path odd = ImageEngine::fitToKB(file, 50, 60, *reporter);
    EXPECT_EQ(odd.filename(), "flat 60-50 KB.jpg");
    // Staying under 20,000 bytes shows that no padding towards 60 KB took place.
    EXPECT_LT(fs::file_size(odd), 20'000u);
}

TEST(PassportJPEG, StaysUnderTheLimitWithDpi) {
    const QImage photo = test::noise(413, 531);
    const std::string data = ImageEngine::jpeg(photo, 60, 300.0);
    EXPECT_LE(data.size(), 60'000u);
    ScratchDir dir;
    test::writeFile(dir / "p.jpg", data);
    EXPECT_NEAR(ImageEngine::metadata(dir / "p.jpg")->dpi.value_or(0), 300, 1e-6);
    try {
        // Unlike fitToKB, this call doesn't shrink the picture to meet the limit, so 1 KB is an
        // error.
        ImageEngine::jpeg(photo, 1, 300.0);
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "This photo can't get under 1 KB at this size.");
    }
}

} // namespace
} // namespace kestrova
