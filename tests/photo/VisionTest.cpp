#include "PhotoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {
namespace fs = std::filesystem;

fs::path astronaut() {
    return test::sourceFixture("photo/astronaut.jpg");
}

class FixedFaces final : public FaceDetector {
public:
    explicit FixedFaces(std::vector<QRectF> faces) : m_faces(std::move(faces)) {}
    std::vector<QRectF> detect(const QImage&) const override { return m_faces; }

private:
    std::vector<QRectF> m_faces;
};

class FixedMask final : public Segmenter {
public:
    explicit FixedMask(int value) : m_value(value) {}
    QImage mask(const QImage& picture, std::optional<QRectF>) const override {
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        for (int y = picture.height() / 4; y < picture.height() / 2; ++y) {
            for (int x = picture.width() / 4; x < picture.width() / 2; ++x) {
                mask.scanLine(y)[x] = uchar(m_value);
            }
        }
        return mask;
    }

private:
    int m_value;
};

double foregroundShare(const QImage& cutout, const QRect& box) {
    int solid = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            solid += cutout.pixelColor(x, y).alpha() >= 128;
        }
    }
    return double(solid) / (box.width() * box.height());
}

TEST(Faces, TheAstronautHasExactlyOneFace) {
    const QImage photo = ImageEngine::load(astronaut());
    const auto faces = FaceDetector::standard().detect(photo);
    ASSERT_EQ(faces.size(), 1u);
    // Her face lies in the upper middle of the portrait.
    EXPECT_GT(faces[0].center().x(), 70);
    EXPECT_LT(faces[0].center().x(), 130);
    EXPECT_LT(faces[0].center().y(), 80);
    const QRectF up = ImageEngine::faceRect(photo);
    EXPECT_NEAR(up.y(), photo.height() - faces[0].bottom(), 1e-9); // measured upwards
}

TEST(Faces, WidestWinsAndNoneFails) {
    const QImage photo(300, 400, QImage::Format_RGB888);
    const FixedFaces two({QRectF(10, 10, 40, 40), QRectF(100, 20, 60, 60), QRectF(200, 5, 60, 70)});
    EXPECT_EQ(ImageEngine::faceRect(photo, two), QRectF(100, 400 - 80, 60, 60));
    try {
        ImageEngine::faceRect(photo, FixedFaces({}));
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "No face found. Use a front-facing photo.");
    }
}

// Runs with whichever segmenter this machine has: the network when its model is installed,
// the GrabCut fall-back otherwise. Both must keep the face and drop the corners.
TEST(Cutout, KeepsTheFaceAndDropsTheBackground) {
    const QImage photo = ImageEngine::load(astronaut());
    const QRect face = FaceDetector::standard().detect(photo).at(0).toRect();
    for (const bool withHint : {false, true}) {
        SCOPED_TRACE(withHint);
        const QImage cutout =
            ImageEngine::cutout(photo, false, Segmenter::standard(),
                                withHint ? std::optional<QRectF>(face) : std::nullopt);
        ASSERT_EQ(cutout.size(), photo.size());
        EXPECT_GE(foregroundShare(cutout, face), 0.95);
        EXPECT_LT(foregroundShare(cutout, QRect(0, 0, 8, 8)), 0.05);
        EXPECT_LT(foregroundShare(cutout, QRect(photo.width() - 8, 0, 8, 8)), 0.05);
    }
}

TEST(Cutout, AModelThatFailsItsChecksumIsNotUsed) {
    test::ScratchDir dir;
    test::writeFile(dir / "isnet-fp32.onnx", "not the network");
    const auto segmenter = Segmenter::make(dir / "isnet-fp32.onnx");
    const QImage photo = ImageEngine::load(astronaut());
    const QImage cutout = ImageEngine::cutout(photo, false, *segmenter);
    EXPECT_LT(foregroundShare(cutout, QRect(0, 0, 8, 8)), 0.05);
}

TEST(Cutout, TheNetworkLoadsWhenInstalled) {
    if (!cutoutModelPath()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    // A plain wall has no subject for the network.
    QImage wall(320, 240, QImage::Format_RGB888);
    wall.fill(QColor(200, 190, 180));
    try {
        ImageEngine::cutout(wall, false);
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "Couldn't find a clear subject in this photo.");
    }
}

TEST(Cutout, CropsToTheSubjectsAndRefusesAnEmptyMask) {
    QImage photo(200, 100, QImage::Format_RGB888);
    photo.fill(Qt::blue);
    const QImage cropped = ImageEngine::cutout(photo, true, FixedMask(255));
    EXPECT_EQ(cropped.size(), QSize(50, 25));
    EXPECT_EQ(cropped.pixelColor(10, 10), QColor(Qt::blue));
    const QImage full = ImageEngine::cutout(photo, false, FixedMask(255));
    EXPECT_EQ(full.pixelColor(0, 0).alpha(), 0);
    for (const int faint : {0, 3}) {
        try {
            ImageEngine::cutout(photo, false, FixedMask(faint));
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "Couldn't find a clear subject in this photo.");
        }
    }
}

TEST(PassportMaker, PreparesTheAstronaut) {
    const auto prepared = PassportMaker::prepare(astronaut());
    EXPECT_EQ(prepared.cutout.size(), QSize(200, 200));
    EXPECT_GT(prepared.face.y(), 100); // near the top, measured from the bottom
    const auto photo = PassportMaker::render(prepared, *PassportSpec::byId("in"), Qt::white);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(413, 531));
    EXPECT_EQ(photo->pixelColor(3, 3), QColor(Qt::white));
}

TEST(PassportMaker, PrepareLooksForTheFaceFirst) {
    try {
        PassportMaker::prepare(astronaut(), FixedFaces({}), FixedMask(0));
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "No face found. Use a front-facing photo.");
    }
}

} // namespace
} // namespace kestrova
