/*
 * Checks the options model that the compress, HEIC and convert image tools share. The tool given
 * at construction sets the starting options and the formats offered, and the current format then
 * decides which controls and notes show. A request combines those options with a list of files,
 * and the run title depends on the tool, the format and the number of files. The tests work on the
 * model alone, without a page or real images.
 */
#include "ui/tools/ImageBatchModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Several files are counted, with the noun chosen by the tool: photos for HEIC, images otherwise.
// For one file a conversion names its target format instead, and an empty list reads like a single
// file.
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

// No format means that each file keeps its own. Quality and the PNG note both show in that state;
// choosing PNG itself hides both, and choosing JPG brings quality back with a note of its own.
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

    // Another tool starts from other values: a definite format, a higher quality and no size limit
    // control.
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

TEST(ImageBatchModel, RequestCarriesTheOptions) {
    ImageBatchModel model(ToolID::compressImage);
    auto request = model.request({"a.png"});
    EXPECT_EQ(request.files, std::vector<fs::path>{"a.png"});
    EXPECT_EQ(request.format, std::nullopt);
    EXPECT_EQ(request.quality, 0.70);
    // A longest edge of 0 stands for no limit in the model, and the request expresses that as no
    // value.
    EXPECT_EQ(request.maxLongEdge, std::nullopt);
    EXPECT_FALSE(request.keepMetadata);
    EXPECT_TRUE(request.compress);
    model.maxEdge = 1920;
    model.keepMetadata = true;
    model.format = ImageFormat::webp();
    request = model.request({});
    EXPECT_EQ(request.maxLongEdge, 1920);
    EXPECT_TRUE(request.keepMetadata);
    EXPECT_EQ(request.format, ImageFormat::webp());

    ImageBatchModel convert(ToolID::convertImage);
    convert.maxEdge = 32; // not offered by Convert Image, but the request must still pass it on
    // Whether a request compresses comes from the tool, not from the options chosen.
    EXPECT_FALSE(convert.request({}).compress);
    EXPECT_EQ(convert.request({}).maxLongEdge, 32);
    EXPECT_EQ(convert.request({}).format, ImageFormat::jpeg());
}

} // namespace
} // namespace kestrova::ui::tools
