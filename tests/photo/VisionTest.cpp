#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "photo/OnnxInputSize.h"

#include <gtest/gtest.h>

#include <fstream>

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

// Paints `value` over `area` (default: the second quarter across and down); a negative
// value gives no mask at all.
class FixedMask final : public Segmenter {
public:
    explicit FixedMask(int value, std::optional<QRect> area = std::nullopt)
        : m_value(value), m_area(area) {}
    QImage mask(const QImage& picture, std::optional<QRectF>) const override {
        if (m_value < 0) {
            return {};
        }
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        const QRect area = m_area.value_or(QRect(picture.width() / 4, picture.height() / 4,
                                                 picture.width() / 4, picture.height() / 4));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                mask.scanLine(y)[x] = uchar(m_value);
            }
        }
        return mask;
    }

private:
    int m_value;
    std::optional<QRect> m_area;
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

// Intersection over union of the solid parts of a cut-out and a reference mask.
double overlapWith(const QImage& cutout, const QImage& reference) {
    const QImage solid = reference.convertToFormat(QImage::Format_Grayscale8);
    int64_t both = 0;
    int64_t either = 0;
    for (int y = 0; y < cutout.height(); ++y) {
        for (int x = 0; x < cutout.width(); ++x) {
            const bool kept = cutout.pixelColor(x, y).alpha() >= 128;
            const bool subject = solid.constScanLine(y)[x] >= 128;
            both += kept && subject;
            either += kept || subject;
        }
    }
    return either ? double(both) / double(either) : 0;
}

bool networkInstalled() {
    return cutoutModelPath().has_value();
}

QImage astronautSubject() {
    return QImage(
        QString::fromStdString(test::sourceFixture("photo/astronaut-subject.png").string()));
}

// The reference keeps her and the helmet she holds, and drops the flag and the shuttle model
// behind her. With her face as a hint, as the passport photo gives it, the network does as
// well (PassportMaker.PreparesTheAstronaut: each run of the network costs seconds).
TEST(Cutout, KeepsTheFaceAndDropsTheBackground) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    const QImage photo = ImageEngine::load(astronaut());
    const QImage reference = astronautSubject();
    ASSERT_EQ(reference.size(), photo.size());
    const QImage cutout = ImageEngine::cutout(photo, false, Segmenter::standard());
    ASSERT_EQ(cutout.size(), photo.size());
    EXPECT_GE(overlapWith(cutout, reference), 0.95);
}

// The preview network looks at fewer pixels and still finds her; it gives its
// memory back when asked, and by itself once unused for its idle time.
TEST(Cutout, ThePreviewNetworkFindsTheSubjectAndLetsGo) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    const QImage photo = ImageEngine::load(astronaut());
    const QImage reference = astronautSubject();
    const auto preview = Segmenter::make(cutoutModelPath(), Segmenter::Detail::preview,
                                         std::chrono::milliseconds(50));
    EXPECT_FALSE(preview->holdsNetwork());
    EXPECT_GE(overlapWith(ImageEngine::cutout(photo, false, *preview), reference), 0.9);
    // Released by its idle time.
    EXPECT_TRUE(test::waitFor([&] { return !preview->holdsNetwork(); }));
    // Loads again after letting go; an idle time no slow machine reaches keeps the checks
    // in step.
    const auto held =
        Segmenter::make(cutoutModelPath(), Segmenter::Detail::preview, std::chrono::hours(1));
    ASSERT_TRUE(held->hasNetwork());
    held->release();
    EXPECT_FALSE(held->holdsNetwork());
    ASSERT_TRUE(held->hasNetwork());
    EXPECT_TRUE(held->holdsNetwork());
}

// The network's own upsampling sizes follow a smaller input; a size that would not scale to
// whole pixels, or bytes that are not such a model, are left as they are.
TEST(Cutout, TheNetworkInputIsRescaledOnlyWhereItFits) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    std::string model = test::readFile(*cutoutModelPath());
    const std::string original = model;
    for (const int to : {300, 100}) { // 32 × 300 / 1024 is not whole; 100 is one byte shorter
        EXPECT_FALSE(photo::rescaleInput(model, 1024, to)) << to;
        EXPECT_TRUE(model == original) << to;
    }
    ASSERT_TRUE(photo::rescaleInput(model, 1024, 768));
    EXPECT_EQ(model.size(), original.size());
    EXPECT_FALSE(model == original);
    std::string junk = "\x3a\x05hello";
    EXPECT_FALSE(photo::rescaleInput(junk, 1024, 512));
    EXPECT_EQ(junk, "\x3a\x05hello");
}

// The install script's preview copy is the network rewritten for 704 pixels byte for byte, so
// reading it gives the masks the rewrite in memory gave; the preview network loads ahead.
TEST(Cutout, ThePreviewCopyIsTheRewrittenNetwork) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    const auto copy = test::previewModelPath();
    if (!copy) {
        GTEST_SKIP() << "preview copy not installed (scripts/install.d/50-cutout-model.sh)";
    }
    std::string rewritten = test::readFile(*cutoutModelPath());
    ASSERT_TRUE(photo::rescaleInput(rewritten, 1024, 704));
    EXPECT_TRUE(test::readFile(*copy) == rewritten);
    const auto preview = Segmenter::make(cutoutModelPath(), Segmenter::Detail::preview);
    preview->preload();
    EXPECT_TRUE(preview->holdsNetwork());
}

// Without the network, GrabCut seeded by the face keeps at least the face and drops the
// top corners.
TEST(Cutout, TheFallbackKeepsTheFace) {
    const QImage photo = ImageEngine::load(astronaut());
    const QRect face = FaceDetector::standard().detect(photo).at(0).toRect();
    const auto grabCut = Segmenter::make(std::nullopt);
    EXPECT_FALSE(grabCut->hasNetwork());
    const QImage cutout = ImageEngine::cutout(photo, false, *grabCut, QRectF(face));
    EXPECT_GE(foregroundShare(cutout, face), 0.95);
    EXPECT_LT(foregroundShare(cutout, QRect(0, 0, 8, 8)), 0.05);
    EXPECT_LT(foregroundShare(cutout, QRect(photo.width() - 8, 0, 8, 8)), 0.05);
}

// The installed network with one harmless extra field: still a model OpenCV reads, but
// not the file whose checksum the engine knows.
TEST(Cutout, AModelThatFailsItsChecksumIsNotUsed) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    test::ScratchDir dir;
    const fs::path altered = dir / "isnet-fp32.onnx";
    fs::copy_file(*cutoutModelPath(), altered);
    {
        // Field 1000, varint 1: an unknown field that protobuf readers skip.
        std::ofstream out(altered, std::ios::binary | std::ios::app);
        out.write("\xC0\x3E\x01", 3);
    }
    EXPECT_FALSE(Segmenter::make(altered)->hasNetwork());
    EXPECT_FALSE(Segmenter::make(dir / "missing.onnx")->hasNetwork());
    EXPECT_TRUE(Segmenter::make(*cutoutModelPath())->hasNetwork());
}

TEST(Cutout, TheNetworkLoadsWhenInstalled) {
    if (!networkInstalled()) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    EXPECT_TRUE(Segmenter::standard().hasNetwork());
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
    // Any solid pixel is a subject, however small.
    EXPECT_EQ(ImageEngine::cutout(photo, true, FixedMask(255, QRect(7, 5, 1, 1))).size(),
              QSize(1, 1));
    const struct {
        int value;
        const char* message;
    } refused[] = {
        {0, "Couldn't find a clear subject in this photo."},
        {3, "Couldn't find a clear subject in this photo."},
        {-1, "Couldn't render the cut-out."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        try {
            ImageEngine::cutout(photo, false, FixedMask(c.value));
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Her cut-out is made with her face as the hint.
TEST(PassportMaker, PreparesTheAstronaut) {
    const auto prepared = PassportMaker::prepare(astronaut());
    ASSERT_EQ(prepared.cutout.size(), QSize(200, 200));
    if (networkInstalled()) {
        EXPECT_GE(overlapWith(prepared.cutout, astronautSubject()), 0.95);
    }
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
