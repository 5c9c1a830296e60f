/*
 * Tests image conversion from the request down to the files. ConvertImageRequest::job turns the
 * options into an ImageJob, where compressing changes the suffix and the size rule. convertImages
 * then runs on pictures written to scratch folders, and the results are checked for name, order,
 * pixel size and bytes.
 */
#include "pipelines/ConvertImageJob.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::ConvertImageRequest;

// Returns the path it was given, so a picture can be written and named in one expression. The
// file's extension decides the format Qt saves in.
fs::path solid(const fs::path& file, QSize size, const QColor& color) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    picture.save(QString::fromStdString(file.string()));
    return file;
}

TEST(ConvertImageJob, CompressingNamesTheResultsAndKeepsThemSmaller) {
    const ConvertImageRequest convert;
    EXPECT_EQ(convert.job().format, ImageFormat::jpeg());
    EXPECT_EQ(convert.job().suffix, "");
    EXPECT_EQ(convert.job().sizeRule, SizeRule::AnySize);
    // With no format set the job has none either, which stands for keeping the source's format. A
    // default request asks for JPEG instead and may grow.
    ConvertImageRequest compress{.files = {},
                                 .format = std::nullopt,
                                 .quality = 0.4,
                                 .maxLongEdge = 1920,
                                 .keepMetadata = true,
                                 .compress = true};
    const ImageJob job = compress.job();
    EXPECT_EQ(job.format, std::nullopt);
    EXPECT_EQ(job.quality, 0.4);
    EXPECT_EQ(job.maxLongEdge, 1920);
    EXPECT_TRUE(job.keepMetadata);
    EXPECT_EQ(job.suffix, "compressed");
    EXPECT_EQ(job.sizeRule, SizeRule::NeverBigger);
}

TEST(ConvertImageJob, ConvertsEveryFileInOrderAndStopsAtTheFirstFailure) {
    const test::ScratchDir dir;
    const test::ScratchDir out;
    const auto reporter = test::reporterFor(out.path());
    const fs::path a = solid(dir / "a.png", {64, 48}, Qt::red);
    const fs::path b = solid(dir / "b.png", {30, 90}, Qt::blue);
    ConvertImageRequest request;
    request.files = {a, b};
    request.maxLongEdge = 32;
    const auto outputs = pipelines::convertImages(request, *reporter);
    ASSERT_EQ(outputs, (std::vector<fs::path>{out / "a.jpg", out / "b.jpg"}));
    // The longer side is brought to 32 and the other follows: 64 × 48 halves to 32 × 24, and 30 ×
    // 90 gives 30 × 32 / 90 = 10.67, rounded to 11.
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(32, 24));
    EXPECT_EQ(ImageEngine::pixelSize(outputs[1]), QSizeF(11, 32));

    const test::ScratchDir empty;
    const fs::path broken = dir / "broken.jpg";
    test::writeFile(broken, "not a picture");
    // The broken file comes first, so the empty folder shows that the good picture after it was
    // not converted and that the failed one left nothing behind.
    request.files = {broken, a};
    EXPECT_THROW(pipelines::convertImages(request, *test::reporterFor(empty.path())),
                 KestrovaError);
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

// Keeping the format never makes a file bigger, whichever path the result takes: lower
// qualities, the detail-free copy (a sideways photo stays sideways), or the original's bytes.
TEST(ConvertImageJob, CompressNeverGrowsAFile) {
    const struct {
        const char* name;
        const ImageFormat& format;
        double written; // the original's quality
        int orientation;
        double asked;
    } cases[] = {
        {"camera.jpg", ImageFormat::jpeg(), 0.5, 1, 0.85},
        {"phone.heic", ImageFormat::heic(), 0.3, 1, 0.85},
        {"sideways.jpg", ImageFormat::jpeg(), 0.25, 6, 0.25},
    };
    const test::ScratchDir in;
    const test::ScratchDir out;
    const auto reporter = test::reporterFor(out.path());
    // The first two files are written at a lower quality than the one asked for, so encoding them
    // again at 0.85 could easily make them bigger. Orientation 6 is the EXIF value for a photo
    // that must be turned by 90 degrees to stand upright.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = in / c.name;
        test::writePhoto(test::noise(400, 300), file, c.format, c.written, c.orientation, false);
        const auto before = fs::file_size(file);
        const ConvertImageRequest request{.files = {file},
                                          .format = std::nullopt,
                                          .quality = c.asked,
                                          .maxLongEdge = std::nullopt,
                                          .keepMetadata = false,
                                          .compress = true};
        const auto outputs = pipelines::convertImages(request, *reporter);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].stem().string(), file.stem().string() + " compressed");
        // Equal size is allowed because the original's bytes may be the result. The pixel size
        // must match too, so a file can't pass by being scaled down.
        EXPECT_LE(fs::file_size(outputs[0]), before);
        EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), ImageEngine::pixelSize(file));
    }
}

} // namespace
} // namespace kestrova
