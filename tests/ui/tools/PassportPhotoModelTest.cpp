/*
 * Tests the passport photo model with a fake in place of the face search, passed to its
 * constructor. Setting files starts preparing the first one in the background; canRun turns true
 * once its portrait is there, and request then gathers the file, the portrait and the current
 * choices. Each fake portrait has its own colour, so a test can tell from one pixel which
 * preparation a request carries. Tests about late results hold a preparation back with a gate and
 * check that the newer one stays.
 */
#include "ui/tools/PassportPhotoModel.h"
#include "PhotoPageSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// A prepared portrait: a cut-out filled with one colour, the face box in its middle (y up).
PassportMaker::Prepared portrait(const QColor& color) {
    QImage cutout(400, 600, QImage::Format_RGBA8888_Premultiplied);
    cutout.fill(color);
    return {cutout, QRectF(150, 300, 100, 120)};
}

// Returns once the portrait is ready, so callers can use preview and request at once. The fake
// ignores the path, so the file need not exist. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value.
std::unique_ptr<PassportPhotoModel> preparedModel(const fs::path& file) {
    auto model = std::make_unique<PassportPhotoModel>(
        [](const fs::path&) { return portrait(Qt::darkGreen); });
    model->setFiles({file});
    EXPECT_TRUE(test::waitFor([&] { return model->canRun(); }));
    return model;
}

TEST(PassportPhotoModel, SpecsCaptionsAndLimits) {
    // Pixel sizes follow from the print size at 300 dpi: 35 mm / 25.4 × 300 = 413.4, shown as 413.
    // The form given only in pixels offers no print sheet.
    const struct {
        const char* id;
        const char* caption;
        int maxKB;
        bool sheet;
        double chinGuide;
    } cases[] = {
        {"us", "2 × 2 in at 300 dpi (600×600 px)", 0, true, 0.09 + 0.59},
        {"in", "35 × 45 mm at 300 dpi (413×531 px)", 0, true, 0.09 + 0.7},
        {"aadhaar", "25 × 35 mm at 300 dpi (295×413 px)", 20, true, 0.09 + 0.7},
        {"exam200", "200 × 230 px", 50, false, 0.09 + 0.7},
    };
    PassportPhotoModel model([](const fs::path&) { return portrait(Qt::red); });
    EXPECT_EQ(model.spec().id, "us");
    EXPECT_EQ(model.maxKB, 0);
    EXPECT_EQ(model.specChoices().size(), 13u);
    EXPECT_EQ(model.specChoices().back(), PassportSpec::custom(35, 45));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A leftover limit, so the rows expecting 0 prove that setSpec overwrites the value and
        // does not just leave it alone.
        model.maxKB = 500;
        model.setSpec(*PassportSpec::byId(c.id));
        EXPECT_EQ(model.sizeCaption(), c.caption);
        EXPECT_EQ(model.maxKB, c.maxKB);
        EXPECT_EQ(model.sheetAvailable(), c.sheet);
        // The guide is a sum of fractions, so it is compared with a tolerance.
        EXPECT_NEAR(model.chinGuide(), c.chinGuide, 1e-9);
    }
    EXPECT_EQ(PassportPhotoModel::fileSizeLabel(0), "Any");
    EXPECT_EQ(PassportPhotoModel::fileSizeLabel(20), "Under 20 KB");

    model.zoom = 1.1;
    model.shift = -0.05;
    model.background = PassportPhotoModel::Background::lightBlue;
    // Only the framing goes back to its start, zoom 1 and shift 0; the background is a choice of
    // its own and stays.
    model.resetAdjustments();
    EXPECT_EQ(model.zoom, 1);
    EXPECT_EQ(model.shift, 0);
    EXPECT_EQ(model.background, PassportPhotoModel::Background::lightBlue);
}

TEST(PassportPhotoModel, CustomSizesStayWithinBounds) {
    // Pixel sizes are held within 50 to 20000 and lose their fraction, so 300.9 gives 300.
    // Millimetres are held within 10 to 1000 before conversion: 5 becomes 10 mm, which is 118 px.
    // Infinity ends at the upper bound and NaN at the lower one.
    const struct {
        bool mm;
        double width;
        double height;
        QSizeF pixels;
    } cases[] = {
        {false, 20, 300, {50, 300}},
        {false, 300.9, 400.2, {300, 400}},
        {true, 5, 5, {118, 118}},
        {true, 35, 45, {413, 531}},
        {false, 1e12, 60, {20000, 60}},
        {true, 1e9, 1e9, {11811, 11811}}, // 1000 mm
        {false, -40, std::numeric_limits<double>::infinity(), {50, 20000}},
        {true, std::nan(""), 45, {118, 531}},
    };
    PassportPhotoModel model([](const fs::path&) { return portrait(Qt::red); });
    // The last choice is the custom one; the typed width, height and unit are tested through it.
    model.setSpec(model.specChoices().back());
    ASSERT_TRUE(model.isCustom());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " × " + std::to_string(c.height));
        model.customMM = c.mm;
        model.customW = c.width;
        model.customH = c.height;
        EXPECT_EQ(model.active().pixelSize(), c.pixels);
        EXPECT_EQ(model.active().isPixels(), !c.mm);
    }
    model.customMM = true;
    model.customW = 5;
    model.customH = 5;
    // The caption names the size in use, 10 mm, not the 5 that was typed.
    EXPECT_EQ(model.sizeCaption(), "10 × 10 mm at 300 dpi (118×118 px)");
    model.customMM = false;
    // A custom size in pixels has no print size, so there is no sheet, as with the pixel form
    // above.
    EXPECT_FALSE(model.sheetAvailable());
}

TEST(PassportPhotoModel, PreviewOfAHugeSizeIsComposedSmall) {
    const auto model = preparedModel("anna.jpg");
    model->setSpec(model->specChoices().back());
    model->customMM = false;
    model->customW = 20000;
    model->customH = 10000;
    const auto preview = model->preview(400);
    ASSERT_TRUE(preview);
    // The longer side is brought down to the limit: 20000×10000 within 400 gives 400×200.
    EXPECT_EQ(preview->size(), QSize(400, 200));
    model->setSpec(*PassportSpec::byId("us"));
    EXPECT_EQ(model->preview(400)->size(), QSize(400, 400));
    EXPECT_EQ(model->preview(1000)->size(), QSize(600, 600)); // never enlarged
}

TEST(PassportPhotoModel, ALatePortraitOfAnEarlierFileIsNeverSavedForALaterOne) {
    test::ScratchDir dir;
    const fs::path anna = test::solidPicture(dir / "Anna.jpg", {40, 40}, Qt::gray);
    const fs::path ben = test::solidPicture(dir / "Ben.jpg", {40, 40}, Qt::gray);
    // Declared before the model, so it outlives the model whose fake waits on it.
    test::Gate slow;
    PassportPhotoModel model([&](const fs::path& file) {
        if (file == anna) {
            slow.wait();
            return portrait(Qt::red);
        }
        return portrait(Qt::blue);
    });
    model.setFiles({anna});
    EXPECT_TRUE(model.isPreparing());
    // Anna stays in the list but is no longer first, so her portrait must not count any more.
    model.setFiles({ben, anna});
    EXPECT_TRUE(test::waitFor([&] { return model.canRun(); }));
    slow.open();
    test::waitFor([] { return false; }, 200); // Anna's portrait arrives late
    ASSERT_TRUE(model.canRun());
    const auto request = model.request();
    ASSERT_TRUE(request);
    // The file and the portrait have to belong together: Ben's path with Ben's blue, not Anna's
    // late red.
    EXPECT_EQ(request->file, ben);
    ASSERT_TRUE(request->prepared);
    EXPECT_EQ(request->prepared->cutout.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(PassportPhotoModel, ALatePortraitOfTheSameFileDroppedAndPickedAgainIsStale) {
    test::Gate slow;
    // Tells the two preparations of the same path apart, the first red and the second green. It is
    // atomic because the fake counts on a background thread while the test reads it.
    std::atomic<int> annaCalls = 0;
    PassportPhotoModel model([&](const fs::path& file) {
        if (file == "ben.jpg") {
            return portrait(Qt::blue);
        }
        if (++annaCalls == 1) {
            slow.wait();
            return portrait(Qt::red);
        }
        return portrait(Qt::green);
    });
    model.setFiles({"anna.jpg"});
    // The first preparation must have begun before Anna is dropped. Otherwise the second one could
    // be counted as the first and wait at the gate.
    EXPECT_TRUE(test::waitFor([&] { return annaCalls == 1; }));
    model.setFiles({"ben.jpg"});
    model.setFiles({"anna.jpg"});
    EXPECT_TRUE(test::waitFor([&] { return model.canRun(); }));
    slow.open();
    test::waitFor([] { return false; }, 200); // the first preparation of Anna ends late
    ASSERT_TRUE(model.canRun());
    // Comparing paths could not catch this case, since both portraits are of anna.jpg; only the
    // newer preparation may win.
    EXPECT_EQ(model.request()->prepared->cutout.pixelColor(0, 0), QColor(Qt::green));
}

TEST(PassportPhotoModel, ANewFirstFileClearsThePortraitAndFailuresShow) {
    PassportPhotoModel model([](const fs::path& file) -> PassportMaker::Prepared {
        if (file == "group.jpg") {
            // Thrown during the background preparation; its message comes back through error().
            throw KestrovaError("No face found. Use a front-facing photo.");
        }
        return portrait(Qt::red);
    });
    EXPECT_FALSE(model.isPreparing()); // no file: nothing to prepare
    model.setFiles({"anna.jpg"});
    ASSERT_TRUE(test::waitFor([&] { return model.canRun(); }));
    model.setFiles({"group.jpg"});
    // The old portrait goes as soon as the files change, before the new preparation has ended, so
    // Save cannot use Anna's picture for the group.
    EXPECT_FALSE(model.canRun());
    EXPECT_TRUE(model.isPreparing());
    ASSERT_TRUE(test::waitFor([&] { return model.error().has_value(); }));
    EXPECT_EQ(model.error(), "No face found. Use a front-facing photo.");
    EXPECT_FALSE(model.canRun());
    // Without a portrait there is no request at all, not one with an empty picture.
    EXPECT_FALSE(model.request());
}

TEST(PassportPhotoModel, RequestTakesTheChoicesAtTheClick) {
    const auto model = preparedModel("anna.jpg");
    auto request = model->request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->file, "anna.jpg");
    EXPECT_EQ(request->spec.id, "us");
    // The model's 0 stands for no limit and becomes an empty optional in the request.
    EXPECT_EQ(request->maxKB, std::nullopt); // "Any"
    EXPECT_TRUE(request->sheet);
    EXPECT_EQ(request->background, PassportPhotoModel::Background::white);

    model->setSpec(*PassportSpec::byId("exam200"));
    model->background = PassportPhotoModel::Background::offWhite;
    model->zoom = 1.1;
    model->shift = -0.02;
    model->makeSheet = false;
    // A request is built from the values of that moment, so the changes above show only in a new
    // one.
    request = model->request();
    EXPECT_EQ(request->spec.id, "exam200");
    EXPECT_EQ(request->maxKB, 50); // the form's own limit
    EXPECT_EQ(request->background, PassportPhotoModel::Background::offWhite);
    EXPECT_EQ(request->zoom, 1.1);
    EXPECT_EQ(request->shift, -0.02);
    EXPECT_FALSE(request->sheet);

    model->setSpec(model->specChoices().back());
    model->customMM = false;
    model->customW = 1e12;
    model->customH = 600;
    // The bounds hold for the saved picture too, not only for the caption and preview.
    EXPECT_EQ(model->request()->spec.pixelSize(), QSizeF(20000, 600));
}

TEST(PassportPhotoModel, BackgroundLabels) {
    QStringList labels;
    for (const auto& background : PassportPhotoModel::Options::backgrounds) {
        labels << QString::fromUtf8(background.label);
    }
    EXPECT_EQ(labels, (QStringList{"White", "Off-white", "Light grey", "Light blue"}));
}

} // namespace
} // namespace kestrova::ui::tools
