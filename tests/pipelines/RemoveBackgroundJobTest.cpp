/*
 * Checks which cutout backgrounds map to a fixed colour, then runs the cutout job on copies of one
 * photo. The background decides the file type: none gives a PNG with alpha, a colour gives an
 * opaque JPG. Both runs share one reporter and output folder, and the differing extensions keep
 * their results apart.
 */
#include "pipelines/RemoveBackgroundJob.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::CutoutBackground;
using pipelines::RemoveBackgroundRequest;

TEST(RemoveBackgroundJob, FixedBackgroundsHaveTheirColours) {
    EXPECT_EQ(pipelines::fixedColor(CutoutBackground::white), QColor(Qt::white));
    EXPECT_EQ(pipelines::fixedColor(CutoutBackground::black), QColor(Qt::black));
    // Neither of these has a colour of its own to return: transparent uses none, and a custom one
    // can't be known from the enum value.
    EXPECT_EQ(pipelines::fixedColor(CutoutBackground::transparent), std::nullopt);
    EXPECT_EQ(pipelines::fixedColor(CutoutBackground::custom), std::nullopt);
}

TEST(RemoveBackgroundJob, SavesTransparentPngOrOpaqueJpg) {
    test::cutOutWithGrabCut();
    const test::ScratchDir dir;
    const test::ScratchDir out;
    const auto reporter = test::reporterFor(out.path());
    const fs::path photo = dir / "Beach.jpg";
    fs::copy_file(test::sourceFixture("photo/astronaut.jpg"), photo);
    const fs::path second = dir / "Second.jpg";
    fs::copy_file(photo, second);

    auto outputs = pipelines::removeBackgrounds(
        {.files = {photo, second}, .crop = false, .background = std::nullopt}, *reporter);
    ASSERT_EQ(outputs,
              (std::vector<fs::path>{out / "Beach cutout.png", out / "Second cutout.png"}));
    const QImage clear = ImageEngine::load(outputs[0]);
    EXPECT_EQ(clear.size(), QSize(200, 200));
    EXPECT_TRUE(ImageEngine::hasAlpha(clear));
    // The corner lies outside the subject, so it shows the background: fully clear here, near
    // white in the second run.
    EXPECT_EQ(clear.pixelColor(0, 0).alpha(), 0);

    outputs = pipelines::removeBackgrounds(
        {.files = {photo}, .crop = false, .background = QColor(Qt::white)}, *reporter);
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "Beach cutout.jpg"});
    const QImage flat = ImageEngine::load(outputs[0]);
    EXPECT_EQ(flat.size(), QSize(200, 200));
    EXPECT_FALSE(ImageEngine::hasAlpha(flat));
    // JPEG is lossy, so the white corner is tested as a lightness above 240 instead of exactly
    // 255.
    EXPECT_GT(flat.pixelColor(0, 0).lightness(), 240);
}

} // namespace
} // namespace kestrova
