/*
 * Checks resizing in two stages: first how a request turns into an image job with its name suffix
 * and size minimum, then what the job writes to disk. The first tests fill in requests and read
 * the derived values without touching any file. The later ones save generated pictures in a
 * scratch folder, resize them and check names, pixel sizes and byte counts. In both stages the
 * name follows the numbers asked for, even where the size used is corrected.
 */
#include "pipelines/ResizeImageJob.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::ResizeImageRequest;

TEST(ResizeImageJob, NamesKeepTheNumbersAsAsked) {
    const struct {
        ResizeMode mode;
        int width;
        int height;
        double percent;
        std::string suffix;
        int resizedWidth;
    } cases[] = {
        {ResizeMode::Fit, 1080, 1350, 50, "1080x1350", 1080},
        {ResizeMode::Exact, 0, 1350, 50, "0x1350", 1}, // corrected to 1 pixel, named as typed
        {ResizeMode::Percent, 1080, 1080, 62.5, "62%", 1080},
        {ResizeMode::Percent, 1080, 1080, 33.7, "33%", 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        ResizeImageRequest request;
        request.mode = c.mode;
        request.width = c.width;
        request.height = c.height;
        request.percent = c.percent;
        const ImageJob job = request.job();
        EXPECT_EQ(job.suffix, c.suffix);
        ASSERT_TRUE(job.resize);
        EXPECT_EQ(job.resize->mode, c.mode);
        EXPECT_EQ(job.resize->width, c.resizedWidth);
        EXPECT_EQ(job.resize->percent, c.percent);
        EXPECT_EQ(job.quality, 0.9);
    }
}

// A minimum survives only when it is above zero and strictly below the maximum. So 20 under 100
// and 4 under 5 are kept, while 50 against 50, 80 against 50 and 0 against 100 all give no
// minimum.
TEST(ResizeImageJob, AMinimumCountsOnlyBelowTheLimit) {
    const struct {
        int maxKB;
        std::optional<int> minKB;
        std::optional<int> minimum;
    } cases[] = {
        {100, std::nullopt, std::nullopt},
        {100, 20, 20},
        {50, 50, std::nullopt},
        {50, 80, std::nullopt},
        {5, 4, 4},
        {100, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        ResizeImageRequest request;
        request.maxKB = c.maxKB;
        request.minKB = c.minKB;
        // The -1 only labels a failure message for the case that has no minimum.
        EXPECT_EQ(request.minimum(), c.minimum) << c.maxKB << " " << c.minKB.value_or(-1);
    }
}

TEST(ResizeImageJob, ResizesEveryFileWithItsOwnFormat) {
    const test::ScratchDir dir;
    const test::ScratchDir out;
    const auto reporter = test::reporterFor(out.path());
    const fs::path a = dir / "a.png";
    const fs::path b = dir / "b.jpg";
    ASSERT_TRUE(test::pattern(64, 48).save(QString::fromStdString(a.string())));
    ASSERT_TRUE(test::pattern(40, 40).save(QString::fromStdString(b.string())));
    ResizeImageRequest request;
    request.files = {a, b};
    request.mode = ResizeMode::Percent;
    request.percent = 50;
    auto outputs = pipelines::resizeImages(request, *reporter);
    ASSERT_EQ(outputs, (std::vector<fs::path>{out / "a 50%.png", out / "b 50%.jpg"}));
    // Half of 64 × 48 is 32 × 24, so both sides shrink by the percentage.
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(32, 24));

    // The same request is used again with its percent still at 50. Exact mode ignores that and
    // takes the sides as given, with width 0 raised to 1 pixel while the name still says 0x10.
    request.files = {a};
    request.mode = ResizeMode::Exact;
    request.width = 0;
    request.height = 10;
    outputs = pipelines::resizeImages(request, *reporter);
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "a 0x10.png"});
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(1, 10));
}

// The file-size mode fits under the limit; a minimum not below it is dropped, name included.
TEST(ResizeImageJob, FileSizeModeFitsUnderTheLimit) {
    const test::ScratchDir dir;
    const test::ScratchDir out;
    const auto reporter = test::reporterFor(out.path());
    const fs::path photo = dir / "photo.jpg";
    // Noise compresses badly, so a 640 × 480 picture of it at quality 0.95 gives the size limit
    // real work to do.
    test::writePhoto(test::noise(640, 480), photo, ImageFormat::jpeg(), 0.95, 1, false);
    ResizeImageRequest request;
    request.files = {photo};
    request.mode = ResizeMode::KB;
    request.maxKB = 20;
    request.minKB = 30;
    const auto outputs = pipelines::resizeImages(request, *reporter);
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "photo 20 KB.jpg"});
    // A KB counts as 1000 bytes here, so 20 KB means at most 20,000 bytes and not 20,480.
    EXPECT_LE(fs::file_size(outputs[0]), 20'000u);
}

} // namespace
} // namespace kestrova
