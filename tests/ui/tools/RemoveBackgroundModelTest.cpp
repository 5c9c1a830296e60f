#include "ui/tools/RemoveBackgroundModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"
#include "photo/ImageEngine.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

QImage filled(const QColor& color) {
    QImage picture(8, 8, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(color);
    return picture;
}

TEST(RemoveBackgroundModel, TextsFollowTheFilesAndTheBackground) {
    EXPECT_EQ(RemoveBackgroundModel::runTitle(1), "Remove Background");
    EXPECT_EQ(RemoveBackgroundModel::runTitle(3), "Remove from 3 Photos");
    EXPECT_EQ(RemoveBackgroundModel::resultLabel(1), "Result");
    EXPECT_EQ(RemoveBackgroundModel::resultLabel(3), "First photo");

    RemoveBackgroundModel model([](const fs::path&, bool) { return CutoutPreview{}; });
    EXPECT_EQ(model.backgroundColor(), std::nullopt);
    EXPECT_TRUE(model.showsChecker());
    EXPECT_EQ(model.saveCaption(), "Saved as PNG with a transparent background.");
    model.background = CutoutBackground::black;
    EXPECT_EQ(model.backgroundColor(), QColor(Qt::black));
    EXPECT_FALSE(model.showsChecker());
    EXPECT_EQ(model.saveCaption(), "Saved as JPG.");
    model.background = CutoutBackground::custom;
    model.color = QColor(); // cannot be converted: saved transparent
    EXPECT_EQ(model.backgroundColor(), std::nullopt);
}

TEST(RemoveBackgroundModel, PreviewReloadsOnlyForANewFirstFileOrCrop) {
    std::mutex lock;
    std::vector<std::pair<fs::path, bool>> loads;
    RemoveBackgroundModel model([&](const fs::path& file, bool crop) {
        std::lock_guard guard(lock);
        loads.emplace_back(file, crop);
        return CutoutPreview{filled(Qt::gray), filled(crop ? Qt::red : Qt::green), {}};
    });
    const auto loadCount = [&] {
        std::lock_guard guard(lock);
        return loads.size();
    };
    model.setFiles({});
    EXPECT_EQ(loadCount(), 0u); // no files: nothing loaded, no error
    EXPECT_FALSE(model.previewError());

    model.setFiles({"a.jpg", "b.jpg", "c.jpg"});
    ASSERT_TRUE(test::waitFor([&] { return model.cutout().has_value(); }));
    model.background = CutoutBackground::white;
    model.setFiles({"a.jpg", "c.jpg"});
    EXPECT_EQ(model.result()->pixelColor(0, 0), QColor(Qt::green)); // opaque: unchanged
    EXPECT_EQ(loadCount(), 1u);

    model.setCrop(true);
    EXPECT_FALSE(model.cutout()); // both panes reload
    ASSERT_TRUE(test::waitFor([&] { return model.cutout().has_value(); }));
    EXPECT_EQ(model.cutout()->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(loads.back(), std::make_pair(fs::path("a.jpg"), true));
}

// Leaving the page gives back what the previews loaded, once, and only then.
TEST(RemoveBackgroundModel, LeavingThePageReleasesTheNetwork) {
    int releases = 0;
    {
        RemoveBackgroundModel model(
            [](const fs::path&, bool) {
                return CutoutPreview{filled(Qt::gray), filled(Qt::green), {}};
            },
            [&] { ++releases; });
        model.setFiles({"a.jpg"});
        ASSERT_TRUE(test::waitFor([&] { return model.cutout().has_value(); }));
        model.setCrop(true);
        ASSERT_TRUE(test::waitFor([&] { return model.cutout().has_value(); }));
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
}

TEST(RemoveBackgroundModel, ALatePreviewOfAnEarlierFileIsDropped) {
    test::Gate slow;
    RemoveBackgroundModel model([&](const fs::path& file, bool) {
        if (file == "first.jpg") {
            slow.wait();
            return CutoutPreview{filled(Qt::red), filled(Qt::red), {}};
        }
        return CutoutPreview{filled(Qt::blue), std::nullopt, QStringLiteral("No subject.")};
    });
    model.setFiles({"first.jpg"});
    model.setFiles({"second.jpg"});
    EXPECT_TRUE(test::waitFor([&] { return model.previewError().has_value(); }));
    slow.open();
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(model.previewError(), "No subject.");
    EXPECT_FALSE(model.cutout());
    EXPECT_EQ(model.original()->pixelColor(0, 0), QColor(Qt::blue));
}

TEST(RemoveBackgroundModel, RunSavesTransparentPngOrOpaqueJpg) {
    test::ScratchDir dir;
    const fs::path photo = dir / "Beach.jpg";
    fs::copy_file(test::sourceFixture("photo/astronaut.jpg"), photo);
    const fs::path second = dir / "Second.jpg";
    fs::copy_file(photo, second);

    auto job = test::runJob(ToolID::removeBackground, {photo, second},
                            RemoveBackgroundModel::work({photo, second}, false, std::nullopt));
    ASSERT_EQ(job->phase(), Job::Phase::done) << job->error().value_or("");
    ASSERT_EQ(job->outputs().size(), 2u);
    EXPECT_EQ(job->outputs()[0].filename(), "Beach cutout.png");
    EXPECT_EQ(job->outputs()[1].filename(), "Second cutout.png");
    const QImage clear = ImageEngine::load(job->outputs()[0]);
    EXPECT_EQ(clear.size(), QSize(200, 200));
    EXPECT_TRUE(ImageEngine::hasAlpha(clear));
    EXPECT_EQ(clear.pixelColor(0, 0).alpha(), 0);

    job = test::runJob(ToolID::removeBackground, {photo},
                       RemoveBackgroundModel::work({photo}, false, QColor(Qt::white)));
    ASSERT_EQ(job->phase(), Job::Phase::done) << job->error().value_or("");
    EXPECT_EQ(job->outputs().at(0).filename(), "Beach cutout.jpg");
    const QImage flat = ImageEngine::load(job->outputs()[0]);
    EXPECT_EQ(flat.size(), QSize(200, 200));
    EXPECT_FALSE(ImageEngine::hasAlpha(flat));
    EXPECT_GT(flat.pixelColor(0, 0).lightness(), 240);
}

} // namespace
} // namespace kestrova::ui
