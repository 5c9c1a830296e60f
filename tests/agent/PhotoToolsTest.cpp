/*
 * Runs the photo tools on real files and checks the saved names, the pixel sizes and the refusals.
 * Most tests use a plain 160×120 picture made afresh for each of them, whose 4:3 shape makes the
 * expected sizes easy to work out. The last test uses a portrait, because cutting out and passport
 * photos need a person. Output goes to a folder apart from the source, so it can be checked for
 * being empty.
 */
#include "ToolCalls.h"

#include "PhotoTestSupport.h"
#include "photo/ImageEngine.h"

#include <QImage>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// GoogleTest builds a new object for each test, so no test sees the files of another.
class PhotoTools : public ::testing::Test {
protected:
    // The picture is written here and not in a constructor, because ASSERT_TRUE returns from the
    // function and so needs one that returns void.
    void SetUp() override {
        QImage picture(160, 120, QImage::Format_RGB888);
        picture.fill(QColor(200, 80, 40));
        ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    }

    const kestrova::test::ScratchDir in;
    const kestrova::test::ScratchDir out;
    // Built from the folder above, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    const fs::path png = in / "p.png";
};

TEST_F(PhotoTools, ConvertOrCompress) {
    const test::Untouched untouched(png);
    // The files are passed as a list here and as a bare string below; both forms must work. “JPEG”
    // leads to the extension jpg.
    const auto jpg =
        test::call("convert_image", {{"files", {png.string()}}, {"format", "JPEG"}}, out.path());
    ASSERT_EQ(jpg.files, std::vector<fs::path>{out / "p.jpg"});
    EXPECT_NE(jpg.result.text.find(" — JPG image 160×120 · "), std::string::npos)
        << jpg.result.text;
    EXPECT_NE(jpg.result.text.find(" → "), std::string::npos);

    // The fraction in 80.7 is cut, and the longer side is brought to 80, so 160×120 becomes 80×60.
    // Keeping the format adds “compressed” to the name.
    const auto same =
        test::call("convert_image",
                   {{"files", png.string()}, {"format", "Same"}, {"max_size", 80.7}}, out.path());
    ASSERT_EQ(same.files, std::vector<fs::path>{out / "p compressed.png"});
    EXPECT_EQ(ImageEngine::pixelSize(same.files[0]), QSizeF(80, 60));
}

TEST_F(PhotoTools, ResizeToPixelsPercentOrPreset) {
    const test::Untouched untouched(png);
    // With the width alone, the height follows the shape: 120 × 80 / 160 = 60.
    const auto byWidth =
        test::call("resize_image", {{"files", png.string()}, {"width", 80}}, out.path());
    ASSERT_EQ(byWidth.files, std::vector<fs::path>{out / "p 80x60.png"});
    EXPECT_EQ(ImageEngine::pixelSize(byWidth.files[0]), QSizeF(80, 60));

    // The percentage is cut to a whole number as well, so 33.7 appears as 33% in the name.
    const auto percent =
        test::call("resize_image",
                   {{"files", png.string()}, {"mode", "percent"}, {"percent", 33.7}}, out.path());
    EXPECT_EQ(percent.files, std::vector<fs::path>{out / "p 33%.png"});

    const auto preset = test::call(
        "resize_image", {{"files", png.string()}, {"preset", "profile_photo"}}, out.path());
    ASSERT_EQ(preset.files, std::vector<fs::path>{out / "p 400x400.png"});
    // The preset's size is met exactly, although the source is smaller and not square.
    EXPECT_EQ(ImageEngine::pixelSize(preset.files[0]), QSizeF(400, 400));
}

TEST_F(PhotoTools, NumbersOutsideTheirRangeAreRefused) {
    struct Case {
        const char* tool;
        json arguments;
        std::string error;
    };
    // Infinite and “nan” texts must get the range message too. A percent of 500 is refused even
    // beside a width, so a value is checked although no percent mode was asked for. An empty
    // expected text marks the case that is compared by its beginning.
    const std::vector<Case> cases = {
        {"convert_image", {{"max_size", 0}}, "“max_size” must be between 16 and 20000."},
        {"convert_image", {{"max_size", 1e12}}, "“max_size” must be between 16 and 20000."},
        {"convert_image", {{"quality", 2}}, "“quality” must be between 0.1 and 1.0."},
        {"resize_image", {{"width", "inf"}}, "“width” must be between 1 and 20000."},
        {"resize_image", {{"height", -5}}, "“height” must be between 1 and 20000."},
        {"resize_image",
         {{"mode", "file_size"}, {"max_kb", 3}},
         "“max_kb” must be between 5 and 100000."},
        {"resize_image",
         {{"mode", "file_size"}, {"min_kb", 0}},
         "“min_kb” must be between 1 and 100000."},
        {"resize_image",
         {{"width", 10}, {"percent", 500}},
         "“percent” must be between 1.0 and 400.0."},
        {"resize_image", json::object(), "Pass width and/or height (or a preset)."},
        {"passport_photo",
         {{"width_px", 10}, {"height_px", 600}},
         "“width_px” must be between 50 and 20000."},
        {"passport_photo",
         {{"width_mm", 35}, {"height_mm", "nan"}},
         "“height_mm” must be between 10.0 and 1000.0."},
        {"passport_photo", {{"max_kb", 1}}, "“max_kb” must be between 5 and 100000."},
        {"passport_photo", {{"country", "atlantis"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        json arguments = c.arguments;
        arguments["file"] = png.string();
        const std::string error = test::refusal(c.tool, arguments, out.path());
        if (c.error.empty()) {
            // Just the start is compared, which leaves the list of countries free to grow.
            EXPECT_EQ(error.rfind("“country” must be one of: us, ", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
    // One output folder serves the whole table, so a file written by one refused call shows up
    // here.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(PhotoToolsOnAPortrait, CutOutAndPassportPhotos) {
    kestrova::test::cutOutWithGrabCut();
    const kestrova::test::ScratchDir out;
    const fs::path portrait = kestrova::test::sourceFixture("photo/astronaut.jpg");
    const test::Untouched untouched(portrait);
    // Without a background the cut-out is saved as PNG, which can hold transparency; on white it
    // becomes a JPEG.
    const auto transparent =
        test::call("remove_background", {{"files", portrait.string()}}, out.path());
    EXPECT_EQ(transparent.files, std::vector<fs::path>{out / "astronaut cutout.png"});
    const auto white = test::call(
        "remove_background", {{"files", portrait.string()}, {"background", "White"}}, out.path());
    EXPECT_EQ(white.files, std::vector<fs::path>{out / "astronaut cutout.jpg"});

    const auto forms = test::call(
        "passport_photo", {{"file", portrait.string()}, {"country", "exam200"}}, out.path());
    // Must hold before the next lines read the file's size and pixels.
    ASSERT_EQ(forms.files, std::vector<fs::path>{out / "astronaut passport EXAM200.jpg"});
    EXPECT_LT(fs::file_size(forms.files[0]), 50'000u);
    EXPECT_EQ(ImageEngine::pixelSize(forms.files[0]), QSizeF(200, 230));

    // No country is passed, so the US names pin the default, which also saves a printable sheet.
    // The single photo has to come first in the list.
    const auto us = test::call("passport_photo", {{"file", portrait.string()}}, out.path());
    EXPECT_EQ(us.files, (std::vector<fs::path>{out / "astronaut passport US.jpg",
                                               out / "astronaut passport US 6x4 sheet.jpg"}));
    EXPECT_EQ(us.result.text.rfind("United States (passport & visa), 2 × 2 in at 300 dpi.\n", 0),
              0u);
}

} // namespace
} // namespace kestrova::agent
