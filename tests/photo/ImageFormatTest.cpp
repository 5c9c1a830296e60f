/*
 * Pins the picture formats that can be written, how a file name picks one of them, what makes two
 * formats equal, and the values a fresh ImageJob starts with.
 */
#include "photo/ImageFormat.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ImageFormat, WritesAllSevenInTableOrder) {
    std::vector<std::string> titles;
    for (const ImageFormat& format : ImageFormat::writable()) {
        titles.push_back(format.title);
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"JPG", "PNG", "HEIC", "WebP", "TIFF", "GIF", "BMP"}));
}

// Only the text of the name goes in, so the files need not exist. Upper case counts the same, and
// a name with no extension or one outside the table falls back to JPEG; heif is such a case
// although heic has its own format.
TEST(ImageFormat, MatchesByExtensionOnly) {
    const struct {
        const char* name;
        const ImageFormat& format;
    } cases[] = {
        {"photo.jpeg", ImageFormat::jpeg()}, {"photo.JPG", ImageFormat::jpeg()},
        {"photo.png", ImageFormat::png()},   {"photo.heic", ImageFormat::heic()},
        {"photo.heif", ImageFormat::jpeg()}, {"photo.webp", ImageFormat::webp()},
        {"photo.tif", ImageFormat::tiff()},  {"photo.gif", ImageFormat::gif()},
        {"photo.bmp", ImageFormat::bmp()},   {"photo", ImageFormat::jpeg()},
        {"photo.cr2", ImageFormat::jpeg()},  {"photo.avif", ImageFormat::jpeg()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFormat::matching(c.name), c.format);
    }
}

TEST(ImageFormat, EqualityCoversEveryField) {
    // Only the title differs here, so an equality that compared ids alone would fail.
    ImageFormat renamed = ImageFormat::jpeg();
    renamed.title = "JPEG";
    EXPECT_NE(renamed, ImageFormat::jpeg());
    EXPECT_EQ(ImageFormat::webp().id(), "org.webmproject.webp");
}

TEST(ImageJob, Defaults) {
    const ImageJob job;
    EXPECT_FALSE(job.format);
    EXPECT_DOUBLE_EQ(job.quality, 0.85);
    EXPECT_FALSE(job.maxLongEdge);
    EXPECT_FALSE(job.resize);
    EXPECT_FALSE(job.keepMetadata);
    EXPECT_EQ(job.suffix, "");
}

} // namespace
} // namespace kestrova
