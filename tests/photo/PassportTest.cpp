/*
 * Checks the arithmetic that turns a passport size into pixels, places a person's head in it, and
 * lays copies of the photo on an 1800 × 1200 sheet. PassportSpec gives the sizes; PassportMaker
 * prepares a cut-out with a face box, places it by scaling and shifting, and renders it over a
 * background. Placement rectangles and face boxes count y upwards while pixel rows count down, so
 * the tests convert with height minus y.
 */
#include "PhotoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {
namespace fs = std::filesystem;

// Millimetres become pixels at 300 per inch: 35 / 25.4 × 300 = 413.4, so 413. Copies stand 24
// pixels apart, and an edge of the sheet stays free: two rows of 567 would need 1158 of 1200, yet
// cn gets one. The cases must follow the order of PassportSpec::all().
TEST(PassportSpec, TableSizesLabelsAndSheets) {
    const struct {
        const char* id;
        QSizeF pixels;
        const char* label;
        int columns;
        int rows;
    } cases[] = {
        {"us", {600, 600}, "2 × 2 in", 2, 1},
        {"in", {413, 531}, "35 × 45 mm", 4, 2},
        {"uk", {413, 531}, "35 × 45 mm", 4, 2},
        {"eu", {413, 531}, "35 × 45 mm", 4, 2},
        {"ca", {591, 827}, "50 × 70 mm", 2, 1},
        {"au", {413, 531}, "35 × 45 mm", 4, 2},
        {"cn", {390, 567}, "33 × 48 mm", 4, 1},
        {"jp", {413, 531}, "35 × 45 mm", 4, 2},
        {"ae", {472, 709}, "40 × 60 mm", 3, 1},
        {"aadhaar", {295, 413}, "25 × 35 mm", 5, 2},
        {"exam200", {200, 230}, "200 × 230 px", 7, 4},
        {"exam150", {150, 200}, "150 × 200 px", 10, 5},
    };
    ASSERT_EQ(PassportSpec::all().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.id);
        const PassportSpec& spec = PassportSpec::all()[i];
        EXPECT_EQ(spec.id, c.id);
        EXPECT_EQ(spec.pixelSize(), c.pixels);
        EXPECT_EQ(spec.sizeLabel(), c.label);
        const auto layout = PassportMaker::sheetLayout(spec.pixelSize());
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
    }
    EXPECT_EQ(PassportSpec::byId("aadhaar")->maxKB, 20);
    EXPECT_EQ(PassportSpec::byId("exam150")->maxKB, 50);
    EXPECT_EQ(PassportSpec::byId("us")->maxKB, std::nullopt);
    EXPECT_EQ(PassportSpec::byId("ca")->headRatio, 0.48);
}

TEST(PassportSpec, CustomSizes) {
    // The label drops the fraction of a millimetre while the pixel size keeps it: 35.9 mm reads as
    // 35 but gives 35.9 / 25.4 × 300 = 424. Two sizes can therefore share a label and still be
    // unequal, as 45.2 and 45.3 show.
    const PassportSpec custom = PassportSpec::custom(35.9, 45.2);
    EXPECT_EQ(custom.id, "custom");
    EXPECT_EQ(custom.name, "Custom size");
    EXPECT_EQ(custom.sizeLabel(), "35 × 45 mm");
    EXPECT_EQ(custom.pixelSize(), QSizeF(424, 534));
    EXPECT_FALSE(custom.isPixels());
    const PassportSpec pixels = PassportSpec::customPixels(300, 400);
    EXPECT_TRUE(pixels.isPixels());
    EXPECT_EQ(pixels.sizeLabel(), "300 × 400 px");
    EXPECT_NE(custom, PassportSpec::custom(35.9, 45.3));
}

TEST(PassportMaker, SheetGridIsCentredWithCutLines) {
    const auto layout = PassportMaker::sheetLayout({413, 531});
    // Four columns take 4 × 413 + 3 × 24 = 1724 of 1800, which leaves 38 on each side; two rows
    // take 1086 of 1200, which leaves 57.
    EXPECT_EQ(layout.origin, QPointF(38, 57));
    const auto wide = PassportMaker::sheetLayout({1760, 1160});
    EXPECT_EQ(wide.columns, 1);
    EXPECT_EQ(wide.rows, 1);

    QImage photo(413, 531, QImage::Format_RGBA8888_Premultiplied);
    photo.fill(Qt::red);
    const auto sheet = PassportMaker::sheet(photo);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(1800, 1200));
    // First copy: x 38…451, top-down rows 1200−57−531−24−531 = 57 … ; the corner is white.
    EXPECT_EQ(sheet->pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(sheet->pixelColor(40, 100), QColor(Qt::red));
    // Columns repeat every 413 + 24 = 437 pixels, so this point is inside the fourth copy, and row
    // 1140 is just above the lower copy's end at 1143.
    EXPECT_EQ(sheet->pixelColor(40 + 437 * 3, 1200 - 60), QColor(Qt::red));
    // One pixel left of the first copy, where the cut line runs. Equal red and blue mean a neutral
    // grey, with none of the photo's red in it.
    const QColor line = sheet->pixelColor(37, 300);
    EXPECT_NEAR(line.redF(), 0.75, 0.2);
    EXPECT_EQ(line.red(), line.blue());
}

// A prepared portrait: a 400 × 600 cut-out with the face box at (150, 300) 100 × 120, y up.
PassportMaker::Prepared portrait() {
    QImage cutout(400, 600, QImage::Format_RGBA8888_Premultiplied);
    cutout.fill(Qt::transparent);
    return {cutout, QRectF(150, 300, 100, 120)};
}

TEST(PassportMaker, HeadSitsBetweenTheGuideLines) {
    const PassportSpec spec = *PassportSpec::byId("in");
    const double H = spec.pixelSize().height();
    const double W = spec.pixelSize().width();
    // The head reaches from 0.05 face heights below the face box to 0.45 above it, so it is 1.5 ×
    // 120 = 180 picture pixels. At zoom 1 this size wants 0.7 × 531 = 371.7 pixels, a scale of
    // 2.065. Zoom multiplies the head share and leaves the crown in place; shift moves the crown,
    // so -0.06 gives 0.09 - 0.06 = 0.03.
    const struct {
        double zoom;
        double shift;
        double crownBelowTop; // fractions of H
        double headShare;
    } cases[] = {{1, 0, 0.09, 0.7},
                 {1.15, 0, 0.09, 0.805},
                 {1, -0.06, 0.03, 0.7},
                 {0.85, 0.06, 0.15, 0.595}};
    const auto prepared = portrait();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom * 100 + c.shift);
        const QRectF rect = PassportMaker::placement(prepared, spec, c.zoom, c.shift);
        const double s = rect.width() / 400;
        const double crown = rect.y() + s * (300 + 1.45 * 120); // y up
        const double chin = rect.y() + s * (300 - 0.05 * 120);
        EXPECT_NEAR(H - crown, c.crownBelowTop * H, 1e-6);
        EXPECT_NEAR(crown - chin, c.headShare * H, 1e-6);
        EXPECT_NEAR(rect.x() + s * 200, W / 2, 1e-6); // face centre on the centre line
    }
    const double headShare = 1.15 * 0.75;
    const PassportSpec eu = *PassportSpec::byId("eu");
    const QRectF rect = PassportMaker::placement(prepared, eu, 1.15, 0);
    EXPECT_NEAR(rect.width() / 400 * 1.5 * 120, headShare * eu.pixelSize().height(), 1e-6);
}

// Hands out a stored mask of the subject.
class StoredMask final : public Segmenter {
public:
    explicit StoredMask(const char* fixture)
        : m_mask(QString::fromStdString(test::sourceFixture(fixture).string())) {}
    // Both arguments are ignored, so the fixture must be the mask of the very photo that is given
    // to prepare.
    QImage mask(const QImage&, std::optional<QRectF>) const override {
        return m_mask.convertToFormat(QImage::Format_Grayscale8);
    }

private:
    QImage m_mask;
};

// Real portraits with their crown (top of the hair, or of the cap) and chin marked by hand,
// in pixels from the top, and the cut-out network's mask of each: the composed photo has
// the crown 9 % of the height below its top edge and the head at the share of the height its
// passport size asks for, each within 2 % of the height.
TEST(PassportMaker, RealHeadsSitBetweenTheGuideLines) {
    const struct {
        const char* photo;
        const char* mask;
        double crown;
        double chin;
    } portraits[] = {
        {"photo/astronaut.jpg", "photo/astronaut-subject.png", 6, 69},
        {"photo/grace-hopper.jpg", "photo/grace-hopper-subject.png", 11.5, 165},
    };
    for (const auto& portrait : portraits) {
        SCOPED_TRACE(portrait.photo);
        const fs::path file = test::sourceFixture(portrait.photo);
        // The face still comes from the standard detector; only the cutting out uses a stored
        // result, so this test does not depend on the network being installed.
        const auto prepared =
            PassportMaker::prepare(file, FaceDetector::standard(), StoredMask(portrait.mask));
        // The marks count rows of the photo file, so the cut-out must have the photo's height for
        // the conversion below to hold.
        const double rows = prepared.cutout.height();
        for (const char* id : {"in", "us", "ca"}) {
            SCOPED_TRACE(id);
            const PassportSpec spec = *PassportSpec::byId(id);
            const double H = spec.pixelSize().height();
            const QRectF rect = PassportMaker::placement(prepared, spec, 1, 0);
            const double s = rect.width() / prepared.cutout.width();
            // A picture row, top-down, as a canvas row, top-down (placement is y-up).
            const auto onCanvas = [&](double row) { return H - (rect.y() + s * (rows - row)); };
            const double crown = onCanvas(portrait.crown);
            const double chin = onCanvas(portrait.chin);
            EXPECT_NEAR(crown / H, 0.09, 0.02);
            EXPECT_NEAR((chin - crown) / H, spec.headRatio, 0.02);
        }
    }
}

TEST(PassportMaker, RenderFillsTheBackgroundAroundThePerson) {
    auto prepared = portrait();
    prepared.cutout.fill(Qt::transparent);
    // An opaque head square where the face box is (top-down rows 600−420 … 600−300).
    for (int y = 180; y < 300; ++y) {
        for (int x = 150; x < 250; ++x) {
            prepared.cutout.setPixelColor(x, y, Qt::black);
        }
    }
    const PassportSpec spec = *PassportSpec::byId("us");
    const auto photo = PassportMaker::render(prepared, spec, Qt::white, 1, 0);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(600, 600));
    EXPECT_EQ(photo->pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(photo->pixelColor(300, 300), QColor(Qt::black)); // the face, centred
    const auto clear = PassportMaker::render(prepared, spec, Qt::transparent, 1, 0);
    EXPECT_EQ(clear->pixelColor(5, 5).alpha(), 0);
    // Sizes that are too large give no photo, even when only one side is huge and the other is 5
    // pixels.
    EXPECT_FALSE(PassportMaker::render(prepared, PassportSpec::custom(1e7, 1e7), Qt::white));
    EXPECT_FALSE(PassportMaker::render(prepared, PassportSpec::customPixels(100000, 5), Qt::white));
}

} // namespace
} // namespace kestrova
