#include "pipelines/PassportPhotoJob.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "core/Format.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::PassportBackground;
using pipelines::PassportPhotoRequest;

// A prepared portrait: a band of one colour down the middle of a transparent cut-out, the
// face box in its middle (y up).
PassportMaker::Prepared portrait(const QColor& color) {
    QImage cutout(400, 600, QImage::Format_RGBA8888_Premultiplied);
    cutout.fill(Qt::transparent);
    for (int y = 0; y < cutout.height(); ++y) {
        for (int x = 100; x < 300; ++x) {
            cutout.setPixelColor(x, y, color);
        }
    }
    return {cutout, QRectF(150, 300, 100, 120)};
}

class PassportPhotoJob : public ::testing::Test {
protected:
    void SetUp() override {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(picture.save(QString::fromStdString(anna.string())));
        request.file = anna;
        request.prepared = portrait(Qt::darkGreen);
    }
    // Every result the request makes, with nothing left in the folder on failure.
    std::vector<fs::path> make() {
        return pipelines::makePassportPhoto(request, *test::reporterFor(out.path()));
    }

    const test::ScratchDir in;
    const test::ScratchDir out;
    const fs::path anna = in / "Anna.jpg";
    PassportPhotoRequest request;
};

TEST_F(PassportPhotoJob, SavesThePhotoAndTheSheet) {
    request.background = PassportBackground::lightBlue;
    const auto outputs = make();
    ASSERT_EQ(outputs, (std::vector<fs::path>{out / "Anna passport US.jpg",
                                              out / "Anna passport US 6x4 sheet.jpg"}));
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(600, 600));
    EXPECT_EQ(ImageEngine::metadata(outputs[0])->dpi, 300);
    EXPECT_EQ(ImageEngine::pixelSize(outputs[1]), QSizeF(1800, 1200));
    const QImage photo = ImageEngine::load(outputs[0]);
    const QColor corner = photo.pixelColor(2, 2);
    EXPECT_GT(corner.blue(), corner.red() + 20); // the light blue behind the portrait
    const QColor face = photo.pixelColor(300, 300);
    EXPECT_GT(face.green(), face.red() + 40);
}

// A form with a limit: the photo alone, under the limit, even with the sheet asked for.
TEST_F(PassportPhotoJob, AFormWithALimitGetsThePhotoAloneUnderIt) {
    request.spec = *PassportSpec::byId("exam200");
    request.maxKB = request.spec.maxKB;
    ASSERT_TRUE(request.sheet);
    const auto outputs = make();
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "Anna passport EXAM200.jpg"});
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(200, 230));
    EXPECT_LE(Format::size(outputs[0]), 50'000);
}

TEST_F(PassportPhotoJob, RefusalsLeaveNothingBehind) {
    request.spec = PassportSpec::customPixels(20000, 20000);
    try {
        make();
        FAIL() << "made a photo of 400 megapixels";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "Couldn't make a photo of this size. Choose a smaller size.");
    }
    request.spec = PassportSpec::all().front();
    request.prepared->face = QRectF(); // no head to place
    try {
        make();
        FAIL() << "made a photo without a head";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "Couldn't make the photo. Use a clear, front-facing photo "
                                   "with the whole head visible.");
    }
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// Without a portrait prepared ahead, the job prepares one from the file.
TEST_F(PassportPhotoJob, PreparesThePortraitWhenNoneIsGiven) {
    test::cutOutWithGrabCut();
    request.file = test::sourceFixture("photo/astronaut.jpg");
    request.prepared.reset();
    request.spec = *PassportSpec::byId("in");
    request.sheet = false;
    const auto outputs = make();
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "astronaut passport IN.jpg"});
    EXPECT_EQ(ImageEngine::pixelSize(outputs[0]), QSizeF(413, 531));
}

} // namespace
} // namespace kestrova
