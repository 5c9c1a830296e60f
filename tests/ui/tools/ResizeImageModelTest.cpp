/*
 * Tests the resize model with a fake that reports the first file's size, so no picture is decoded.
 * Setting files starts reading that size in the background, and the preview line is then computed
 * from it and the current mode, box or percentage. A request copies the choices for the job and
 * does not need the size. The width and height go into it as typed, while the limits in KB are
 * adjusted first.
 */
#include "ui/tools/ResizeImageModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// A model whose first file always reads as a 4032 × 3024 photo.
std::unique_ptr<ResizeImageModel> withPhoto() {
    // The size arrives later, so the helper returns only when it is known and callers can read
    // preview at once.
    auto model = std::make_unique<ResizeImageModel>(
        [](const fs::path&) { return std::optional<QSizeF>(QSizeF(4032, 3024)); });
    model->setFiles({"photo.jpg"});
    EXPECT_TRUE(test::waitFor([&] { return model->firstSize().has_value(); }));
    return model;
}

TEST(ResizeImageModel, PreviewLine) {
    // Fit scales by the tighter side: 1080 / 4032 gives 1080×810. Fill and Exact give the box
    // itself, and 50 percent halves both sides. A box of 0 or less counts as 1 in the preview. KB
    // mode shows no line.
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
        SCOPED_TRACE(int(c.mode));
        model->mode = c.mode;
        model->width = c.width;
        model->height = c.height;
        model->percent = c.percent;
        EXPECT_EQ(model->preview(), c.preview);
    }
}

TEST(ResizeImageModel, FreshPageAndFileList) {
    ResizeImageModel model([](const fs::path& file) -> std::optional<QSizeF> {
        // An empty size stands for a file that cannot be read.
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
    // The readable photo is now second and must not supply the preview; the old line goes at once,
    // before the new read ends.
    model.setFiles({"unreadable.jpg", "photo.jpg"});
    EXPECT_EQ(model.preview(), std::nullopt);
    test::waitFor([] { return false; }, 100); // let the read of the unreadable file end
    EXPECT_EQ(model.preview(), std::nullopt);
    model.setFiles({});
    // Clearing the list forgets the size as well.
    EXPECT_EQ(model.firstSize(), std::nullopt);

    model.mode = ResizeMode::KB;
    EXPECT_FALSE(model.showsQuality());
    EXPECT_FALSE(model.showsBox());
    model.mode = ResizeMode::Percent;
    EXPECT_FALSE(model.showsBox()); // no presets in percent mode
}

TEST(ResizeImageModel, RequestTakesTheBoxAsTypedAndTheLimitsWithinBounds) {
    ResizeImageModel model;
    model.width = 0;
    model.height = 1350;
    model.quality = 0.6;
    auto request = model.request({"a.jpg"});
    EXPECT_EQ(request.files, std::vector<fs::path>{"a.jpg"});
    EXPECT_EQ(request.mode, ResizeMode::Fit);
    // The preview would show at least 1 here, but the request keeps the 0.
    EXPECT_EQ(request.width, 0); // the job names it as typed
    EXPECT_EQ(request.height, 1350);
    EXPECT_EQ(request.quality, 0.6);
    model.mode = ResizeMode::Percent;
    model.percent = 25;
    EXPECT_EQ(model.request({}).percent, 25);
    // The half is dropped, not rounded up to 63.
    EXPECT_EQ(ResizeImageModel::percentReadout(62.5), "62%");

    // The upper limit is at least 5, so 3 becomes 5. A minimum of 0 or below means none, so -3
    // gives an empty optional, while 20 and 4 pass unchanged.
    const struct {
        int kb;
        int minKB;
        int maxKB;
        std::optional<int> minimum;
    } cases[] = {
        {3, 0, 5, std::nullopt},    {100, 0, 100, std::nullopt}, {100, 20, 100, 20}, {5, 4, 5, 4},
        {50, -3, 50, std::nullopt},
    };
    model.mode = ResizeMode::KB;
    for (const auto& c : cases) {
        model.kb = c.kb;
        model.minKB = c.minKB;
        request = model.request({});
        EXPECT_EQ(request.maxKB, c.maxKB) << c.kb;
        EXPECT_EQ(request.minKB, c.minimum) << c.minKB;
    }
}

TEST(ResizeImageModel, ModesAndPresetsAsThePageShowsThem) {
    using Options = ResizeImageModel::Options;
    QStringList labels;
    for (ResizeMode mode : Options::pageModes) {
        // Each mode offered on the page needs an entry in the options table, as the found entry is
        // used directly.
        labels << QString::fromUtf8(Options::mode.find(mode)->label);
    }
    EXPECT_EQ(labels,
              (QStringList{"Percent", "Fit inside", "Fill & crop", "Stretch", "File size (KB)"}));

    ResizeImageModel model;
    // Set to something other than the starting Fit, so the last check proves that a preset changes
    // the box and leaves the mode alone.
    model.mode = ResizeMode::Fill;
    const auto& story = Options::presets.at(2);
    EXPECT_EQ(ResizeImageModel::presetLabel(story), "Story / Reel: 1080×1920");
    model.applyPreset(story);
    EXPECT_EQ(model.width, 1080);
    EXPECT_EQ(model.height, 1920);
    EXPECT_EQ(model.mode, ResizeMode::Fill);
}

} // namespace
} // namespace kestrova::ui::tools
