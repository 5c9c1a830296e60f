#include "ui/tools/ImageBatchModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"
#include "core/Format.h"
#include "photo/ImageEngine.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

TEST(ImageBatchModel, RunTitles) {
    const struct {
        ToolID tool;
        std::optional<ImageFormat> format;
        size_t files;
        const char* title;
    } cases[] = {
        {ToolID::compressImage, std::nullopt, 1, "Compress Image"},
        {ToolID::compressImage, std::nullopt, 0, "Compress Image"},
        {ToolID::compressImage, std::nullopt, 4, "Compress 4 Images"},
        {ToolID::heicToJPG, ImageFormat::jpeg(), 4, "Convert 4 Photos"},
        {ToolID::heicToJPG, ImageFormat::png(), 1, "Convert to PNG"},
        {ToolID::convertImage, ImageFormat::webp(), 1, "Convert to WebP"},
        {ToolID::convertImage, ImageFormat::jpeg(), 2, "Convert 2 Images"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ImageBatchModel model(c.tool);
        model.format = c.format;
        EXPECT_EQ(model.runTitle(c.files), c.title);
    }
}

TEST(ImageBatchModel, CompressStartsFromSameFormatAndShowsWhatFitsTheFormat) {
    ImageBatchModel model(ToolID::compressImage);
    model.format = ImageFormat::png();
    model.quality = 0.4;
    model.appear(); // each appearance starts over
    EXPECT_EQ(model.format, std::nullopt);
    EXPECT_EQ(model.quality, 0.70);
    EXPECT_EQ(model.maxEdge, 0);
    EXPECT_TRUE(model.showsQuality());
    EXPECT_TRUE(model.pngNote());
    EXPECT_FALSE(model.jpgNote());
    EXPECT_EQ(ImageBatchModel::formatTitle(model.formatChoices().front()), "Same as original");

    model.format = ImageFormat::png();
    EXPECT_FALSE(model.showsQuality());
    EXPECT_FALSE(model.pngNote());
    model.format = ImageFormat::jpeg();
    EXPECT_TRUE(model.showsQuality());
    EXPECT_EQ(model.jpgNote(), "Transparent areas become white in JPG.");

    ImageBatchModel convert(ToolID::convertImage);
    EXPECT_EQ(convert.format, ImageFormat::jpeg());
    EXPECT_EQ(convert.quality, 0.85);
    EXPECT_FALSE(convert.showsMaxSize());
    EXPECT_EQ(convert.formatChoices().size(), ImageFormat::writable().size());
}

TEST(ImageBatchModel, HeicToJpgOffersOnlyJpgAndPng) {
    const auto choices = ImageBatchModel(ToolID::heicToJPG).formatChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0], ImageFormat::jpeg());
    EXPECT_EQ(choices[1], ImageFormat::png());
}

TEST(ImageBatchModel, JobCarriesTheOptions) {
    ImageBatchModel model(ToolID::compressImage);
    EXPECT_EQ(model.job().maxLongEdge, std::nullopt);
    EXPECT_EQ(model.job().suffix, "compressed");
    EXPECT_EQ(model.job().sizeRule, SizeRule::NeverBigger);
    model.maxEdge = 1920;
    model.keepMetadata = true;
    EXPECT_EQ(model.job().maxLongEdge, 1920);
    EXPECT_TRUE(model.job().keepMetadata);

    ImageBatchModel convert(ToolID::convertImage);
    EXPECT_EQ(convert.job().suffix, "");
    EXPECT_EQ(convert.job().sizeRule, SizeRule::AnySize);
}

TEST(ImageBatchModel, RunWritesOneResultPerFileInOrder) {
    test::ScratchDir dir;
    const fs::path a = test::solidPicture(dir / "a.png", {64, 48}, Qt::red);
    const fs::path b = test::solidPicture(dir / "b.png", {30, 90}, Qt::blue);
    ImageBatchModel model(ToolID::convertImage);
    model.maxEdge = 32; // not offered by Convert Image, but the job must still pass it on
    const auto job =
        test::runJob(ToolID::convertImage, {a, b}, ImageBatchModel::work({a, b}, model.job()));
    ASSERT_EQ(job->phase(), Job::Phase::done) << job->error().value_or("");
    ASSERT_EQ(job->outputs().size(), 2u);
    EXPECT_EQ(job->outputs()[0].filename(), "a.jpg");
    EXPECT_EQ(job->outputs()[1].filename(), "b.jpg");
    EXPECT_EQ(ImageEngine::pixelSize(job->outputs()[0]), QSizeF(32, 24));
    EXPECT_EQ(ImageEngine::pixelSize(job->outputs()[1]), QSizeF(11, 32));

    const fs::path broken = dir / "broken.jpg";
    test::writeFile(broken, "not a picture");
    const auto failed = test::runJob(ToolID::convertImage, {broken, a},
                                     ImageBatchModel::work({broken, a}, model.job()));
    EXPECT_EQ(failed->phase(), Job::Phase::failed);
    EXPECT_TRUE(failed->outputs().empty());
}

} // namespace
} // namespace kestrova::ui
