#include "ui/tools/ResizeImageModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"
#include "photo/ImageEngine.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// A model whose first file always reads as a 4032 × 3024 photo.
std::unique_ptr<ResizeImageModel> withPhoto() {
    auto model = std::make_unique<ResizeImageModel>(
        [](const fs::path&) { return std::optional<QSizeF>(QSizeF(4032, 3024)); });
    model->setFiles({"photo.jpg"});
    EXPECT_TRUE(test::waitFor([&] { return model->firstSize().has_value(); }));
    return model;
}

TEST(ResizeImageModel, PreviewLine) {
    const struct {
        ResizeMode mode;
        int width;
        int height;
        double percent;
        std::optional<QString> preview;
    } cases[] = {
        {ResizeMode::Fit, 1080, 1080, 50, "4032×3024 → 1080×810"},
        {ResizeMode::Fill, 1080, 1080, 50, "4032×3024 → 1080×1080"},
        {ResizeMode::Exact, 1080, 1080, 50, "4032×3024 → 1080×1080"},
        {ResizeMode::Percent, 1080, 1080, 50, "4032×3024 → 2016×1512"},
        {ResizeMode::Exact, 0, -5, 50, "4032×3024 → 1×1"},
        {ResizeMode::KB, 1080, 1080, 50, std::nullopt},
    };
    const auto model = withPhoto();
    for (const auto& c : cases) {
        SCOPED_TRACE(ResizeModes::rawValue(c.mode));
        model->mode = c.mode;
        model->width = c.width;
        model->height = c.height;
        model->percent = c.percent;
        EXPECT_EQ(model->preview(), c.preview);
    }
}

TEST(ResizeImageModel, FreshPageAndFileList) {
    ResizeImageModel model([](const fs::path& file) -> std::optional<QSizeF> {
        if (file == "unreadable.jpg") {
            return std::nullopt;
        }
        return QSizeF(4032, 3024);
    });
    EXPECT_EQ(model.mode, ResizeMode::Fit);
    EXPECT_EQ(model.quality, 0.9);
    EXPECT_TRUE(model.showsQuality());
    EXPECT_EQ(model.preview(), std::nullopt); // no file
    EXPECT_EQ(ResizeImageModel::runTitle(0), "Resize Image");
    EXPECT_EQ(ResizeImageModel::runTitle(1), "Resize Image");
    EXPECT_EQ(ResizeImageModel::runTitle(3), "Resize 3 Images");

    model.setFiles({"photo.jpg"});
    ASSERT_TRUE(test::waitFor([&] { return model.preview().has_value(); }));
    model.setFiles({"unreadable.jpg", "photo.jpg"});
    EXPECT_EQ(model.preview(), std::nullopt);
    test::waitFor([] { return false; }, 100); // let the read of the unreadable file end
    EXPECT_EQ(model.preview(), std::nullopt);
    model.setFiles({});
    EXPECT_EQ(model.firstSize(), std::nullopt);

    model.mode = ResizeMode::KB;
    EXPECT_FALSE(model.showsQuality());
    EXPECT_FALSE(model.showsBox());
    model.mode = ResizeMode::Percent;
    EXPECT_FALSE(model.showsBox()); // no presets in percent mode
}

TEST(ResizeImageModel, NamesAndLimitsOfARun) {
    ResizeImageModel model;
    model.width = 0;
    model.height = 1350;
    EXPECT_EQ(model.job().suffix, "0x1350");
    EXPECT_EQ(model.job().resize->width, 1);
    model.mode = ResizeMode::Percent;
    model.percent = 50;
    EXPECT_EQ(model.job().suffix, "50%");
    EXPECT_EQ(ResizeImageModel::percentReadout(62.5), "62%");

    const struct {
        int kb;
        int minKB;
        KBLimits limits;
    } cases[] = {
        {3, 0, {5, std::nullopt}},    {100, 0, {100, std::nullopt}}, {100, 20, {100, 20}},
        {50, 50, {50, std::nullopt}}, {50, 80, {50, std::nullopt}},  {5, 4, {5, 4}},
    };
    for (const auto& c : cases) {
        model.kb = c.kb;
        model.minKB = c.minKB;
        EXPECT_EQ(model.limits(), c.limits) << c.kb << " " << c.minKB;
    }
}

TEST(ResizeImageModel, PresetsSetTheBoxOnly) {
    ResizeImageModel model;
    model.mode = ResizeMode::Fill;
    const auto& story = ResizeImageModel::presets().at(2);
    EXPECT_EQ(story.label(), "Story / Reel: 1080×1920");
    model.applyPreset(story);
    EXPECT_EQ(model.width, 1080);
    EXPECT_EQ(model.height, 1920);
    EXPECT_EQ(model.mode, ResizeMode::Fill);
}

TEST(ResizeImageModel, RunResizesEveryFileWithItsOwnFormat) {
    test::ScratchDir dir;
    const fs::path a = test::solidPicture(dir / "a.png", {64, 48}, Qt::red);
    const fs::path b = test::solidPicture(dir / "b.jpg", {40, 40}, Qt::blue);
    ResizeImageModel model;
    model.mode = ResizeMode::Percent;
    model.percent = 50;
    auto job =
        test::runJob(ToolID::resizeImage, {a, b},
                     ResizeImageModel::work({a, b}, model.mode, model.job(), model.limits()));
    ASSERT_EQ(job->phase(), Job::Phase::done) << job->error().value_or("");
    ASSERT_EQ(job->outputs().size(), 2u);
    EXPECT_EQ(job->outputs()[0].filename(), "a 50%.png");
    EXPECT_EQ(ImageEngine::pixelSize(job->outputs()[0]), QSizeF(32, 24));
    EXPECT_EQ(job->outputs()[1].filename(), "b 50%.jpg");

    model.mode = ResizeMode::Exact;
    model.width = 0;
    model.height = 10;
    job = test::runJob(ToolID::resizeImage, {a},
                       ResizeImageModel::work({a}, model.mode, model.job(), model.limits()));
    ASSERT_EQ(job->phase(), Job::Phase::done) << job->error().value_or("");
    EXPECT_EQ(job->outputs().at(0).filename(), "a 0x10.png");
    EXPECT_EQ(ImageEngine::pixelSize(job->outputs()[0]), QSizeF(1, 10));
}

} // namespace
} // namespace kestrova::ui
