/*
 * Tests the background removal model with fakes for loading a preview, loading the network and
 * releasing it. Setting files or the crop starts a preview of the first file in the background;
 * the background choice is applied to the loaded cutout without another load. Solid colours show
 * which load a pane came from, and gates and counters control and record what happens on other
 * threads. The model's lifetime matters too, since destroying it releases the network.
 */
#include "ui/tools/RemoveBackgroundModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::ui::tools {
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
    // An invalid colour counts as no background, the same as the transparent choice.
    model.color = QColor(); // cannot be converted: saved transparent
    EXPECT_EQ(model.backgroundColor(), std::nullopt);
}

TEST(RemoveBackgroundModel, PreviewReloadsOnlyForANewFirstFileOrCrop) {
    // The fake loader notes its calls on a background thread while the test reads them, so both
    // sides take this lock.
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
    // The first file is still a.jpg, so neither this nor the new background may load again. The
    // result can be read at once, and the count stays at 1.
    model.setFiles({"a.jpg", "c.jpg"});
    EXPECT_EQ(model.result()->pixelColor(0, 0), QColor(Qt::green)); // opaque: unchanged
    EXPECT_EQ(loadCount(), 1u);

    model.setCrop(true);
    // The old cutout is cleared immediately, so the wait below cannot succeed on the green one
    // left from before the crop.
    EXPECT_FALSE(model.cutout()); // both panes reload
    ASSERT_TRUE(test::waitFor([&] { return model.cutout().has_value(); }));
    EXPECT_EQ(model.cutout()->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(loads.back(), std::make_pair(fs::path("a.jpg"), true));
}

// Leaving the page gives back what the previews loaded, once, and only then.
TEST(RemoveBackgroundModel, LeavingThePageReleasesTheNetwork) {
    // Lives outside the inner block, so it can be read after the model is destroyed.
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
        // Two previews have been loaded by now, and neither has released the network by itself.
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
}

// The network starts loading as the page opens. A page left before it is loaded does not
// keep it: it is released once it is there.
TEST(RemoveBackgroundModel, APageLeftWhileTheNetworkLoadsReleasesItOnceLoaded) {
    std::mutex lock;
    std::vector<std::string> events;
    const auto note = [&](const char* event) {
        std::lock_guard guard(lock);
        events.emplace_back(event);
    };
    // Holds the network load open until the opener lets it go.
    test::Gate loading;
    std::atomic<bool> started = false;
    // Declared first, so it opens the gate while the model below is being destroyed.
    std::jthread opener([&] {
        // Waits until the load has begun, then 200 ms more, so that the model is normally being
        // destroyed while the load is still blocked.
        test::waitFor([&] { return started.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        loading.open();
    });
    {
        RemoveBackgroundModel model([](const fs::path&, bool) { return CutoutPreview{}; },
                                    [&] { note("release"); },
                                    [&] {
                                        started = true;
                                        loading.wait();
                                        note("loaded");
                                    });
        // Keeps the model until its load has really begun; leaving earlier would test a different
        // case.
        ASSERT_TRUE(test::waitFor([&] { return started.load(); }));
    }
    // Nothing is waited for here, so the model's destructor may not return before the load has
    // ended and the release has run.
    std::lock_guard guard(lock);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "release");
    // "loaded" must not be the last event. A missing one would pass this line, since find then
    // returns end(), so the count below requires exactly one.
    EXPECT_NE(std::find(events.begin(), events.end(), "loaded"), events.end() - 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "loaded"), 1);
}

TEST(RemoveBackgroundModel, ALatePreviewOfAnEarlierFileIsDropped) {
    test::Gate slow;
    RemoveBackgroundModel model([&](const fs::path& file, bool) {
        if (file == "first.jpg") {
            slow.wait();
            return CutoutPreview{filled(Qt::red), filled(Qt::red), {}};
        }
        // The second file fails on purpose: it has an original but no cutout. A late result of the
        // first would show up as a red cutout.
        return CutoutPreview{filled(Qt::blue), std::nullopt, QStringLiteral("No subject.")};
    });
    model.setFiles({"first.jpg"});
    model.setFiles({"second.jpg"});
    EXPECT_TRUE(test::waitFor([&] { return model.previewError().has_value(); }));
    slow.open();
    // The condition stays false, so this simply gives the late preview 200 ms to arrive.
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(model.previewError(), "No subject.");
    EXPECT_FALSE(model.cutout());
    // The original is still shown when the cutout fails, and it is the second file's.
    EXPECT_EQ(model.original()->pixelColor(0, 0), QColor(Qt::blue));
}

TEST(RemoveBackgroundModel, RequestTakesTheCropAndTheColour) {
    RemoveBackgroundModel model([](const fs::path&, bool) { return CutoutPreview{}; });
    // The files come from the argument, not from setFiles; the crop and the background come from
    // the model.
    auto request = model.request({"a.jpg", "b.jpg"});
    EXPECT_EQ(request.files, (std::vector<fs::path>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(request.crop);
    EXPECT_EQ(request.background, std::nullopt);
    model.setCrop(true);
    model.background = CutoutBackground::custom;
    model.color = QColor(10, 20, 30);
    // An empty list is accepted here, which lets the choices be checked alone.
    request = model.request({});
    EXPECT_TRUE(request.crop);
    EXPECT_EQ(request.background, QColor(10, 20, 30));

    QStringList labels;
    for (const auto& background : RemoveBackgroundModel::Options::backgrounds) {
        labels << QString::fromUtf8(background.label);
    }
    EXPECT_EQ(labels, (QStringList{"Transparent", "White", "Black", "Color"}));
}

} // namespace
} // namespace kestrova::ui::tools
