/*
 * Exercises ImageEngine from reading a picture to writing a finished file: sizes, orientation,
 * colours, transparency, file names, refusals, cancelling and what happens to photo details. Most
 * tests create a picture in a scratch folder, describe the change in an ImageJob, run process with
 * a reporter that sends results to an "out" subfolder, and load the result again to inspect it. A
 * large part guards one promise: without keepMetadata, no location reaches the result, whether the
 * picture is encoded anew or its compressed data is copied. Failing or cancelled runs must leave
 * the output folder empty.
 */
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "core/Reporter.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <new>

namespace kestrova {
namespace {
namespace fs = std::filesystem;
using test::reporterFor;
using test::ScratchDir;

// Hashes the whole content, so that a test can show that an input file was not touched.
QByteArray digest(const fs::path& file) {
    return QCryptographicHash::hash(QByteArray::fromStdString(test::readFile(file)),
                                    QCryptographicHash::Sha256);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImageEngine, LoadLimitsTheLongerSideAndNeverEnlarges) {
    ScratchDir dir;
    const fs::path file = dir / "wide.png";
    ImageEngine::write(test::pattern(600, 400), file, ImageFormat::png(), 1);
    const struct {
        std::optional<int> maxPixel;
        QSize expected;
    } cases[] = {{192, {192, 128}}, {10000, {600, 400}}, {std::nullopt, {600, 400}}, {0, {1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxPixel.value_or(-1));
        EXPECT_EQ(ImageEngine::load(file, c.maxPixel).size(), c.expected);
    }
}

TEST(ImageEngine, OrientationSixComesOutUprightAndIsWrittenAsOne) {
    ScratchDir dir;
    const fs::path file = dir / "sideways.jpg";
    // Stored 80 × 60; orientation 6 shows it turned a quarter clockwise.
    test::writePhoto(test::pattern(80, 60), file, ImageFormat::jpeg(), 0.95, 6, false);
    // pixelSize reports the picture as it is shown, so the stored width and height are swapped.
    EXPECT_EQ(ImageEngine::pixelSize(file), QSizeF(60, 80));
    const QImage upright = ImageEngine::load(file);
    ASSERT_EQ(upright.size(), QSize(60, 80));
    // The stored top-left (red) is now the top-right; the stored top-right (green) the
    // bottom-right.
    EXPECT_GT(upright.pixelColor(50, 10).red(), 200);
    EXPECT_LT(upright.pixelColor(50, 10).green(), 60);
    EXPECT_GT(upright.pixelColor(50, 70).green(), 200);
    EXPECT_LT(upright.pixelColor(50, 70).red(), 60);

    auto reporter = reporterFor(dir.path() / "out");
    for (const ImageFormat& format : ImageFormat::writable()) {
        SCOPED_TRACE(format.title);
        ImageJob job;
        job.format = format;
        job.keepMetadata = true;
        const fs::path out = ImageEngine::process(file, job, *reporter);
        EXPECT_EQ(ImageEngine::pixelSize(out), QSizeF(60, 80));
        EXPECT_GT(ImageEngine::load(out).pixelColor(50, 10).red(), 200);
        auto exif = test::exifOf(out);
        if (format == ImageFormat::gif() || format == ImageFormat::bmp()) {
            EXPECT_EQ(exif.count("Exif.Image.Make"), 0u); // no place for details
            continue;
        }
        EXPECT_EQ(exif["Exif.Image.Make"], "Kestrova Test");
        // The pixels were already turned on load, so a tag still saying 6 would make viewers turn
        // them a second time.
        EXPECT_EQ(exif["Exif.Image.Orientation"], "1");
    }
}

TEST(ImageEngine, TargetSizeGeometry) {
    // Builds a job with nothing but a resize, so that each row depends on the geometry alone.
    const auto job = [](ResizeMode mode, int w, int h, double percent = 100) {
        ImageJob j;
        j.resize = ImageResize{mode, w, h, percent};
        return j;
    };
    const struct {
        const char* name;
        QSizeF size;
        ImageJob job;
        QSizeF canvas;
        QRectF draw;
    } cases[] = {
        {"fill 4000x3000 to 1080 square",
         {4000, 3000},
         job(ResizeMode::Fill, 1080, 1080),
         {1080, 1080},
         {-180, 0, 1440, 1080}},
        {"percent 50 of 101 rounds up",
         {101, 101},
         job(ResizeMode::Percent, 0, 0, 50),
         {51, 51},
         {0, 0, 51, 51}},
        {"percent 1 of 40 is at least 1",
         {40, 40},
         job(ResizeMode::Percent, 0, 0, 1),
         {1, 1},
         {0, 0, 1, 1}},
        {"fit keeps proportions",
         {4000, 3000},
         job(ResizeMode::Fit, 1000, 1000),
         {1000, 750},
         {0, 0, 1000, 750}},
        {"fit may enlarge",
         {100, 50},
         job(ResizeMode::Fit, 400, 400),
         {400, 200},
         {0, 0, 400, 200}},
        {"stretch ignores proportions",
         {4000, 3000},
         job(ResizeMode::Exact, 300, 900),
         {300, 900},
         {0, 0, 300, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = ImageEngine::targetSize(c.size, c.job);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->canvas, c.canvas);
        EXPECT_EQ(target->draw, c.draw);
    }
    // KB mode limits bytes, not pixels, so there is no target to work out. The same goes for a job
    // without a resize.
    EXPECT_FALSE(ImageEngine::targetSize({10, 10}, job(ResizeMode::KB, 1, 1)));
    EXPECT_FALSE(ImageEngine::targetSize({10, 10}, ImageJob{}));
}

TEST(ImageEngine, TransparencyIsFlattenedOnlyWhereTheFormatLacksIt) {
    ScratchDir dir;
    for (const ImageFormat& format : ImageFormat::writable()) {
        SCOPED_TRACE(format.title);
        const fs::path file = dir / ("alpha." + format.ext);
        ImageEngine::write(test::pattern(64, 64, true), file, format, 0.95);
        const QImage back = ImageEngine::load(file);
        // (48, 16) lies in the see-through part of the pattern and (16, 16) in the opaque red
        // part. The limits leave room for the small errors of lossy formats.
        const QColor transparentSide = back.pixelColor(48, 16);
        if (format.alpha) {
            EXPECT_LT(transparentSide.alpha(), 10);
        } else {
            EXPECT_FALSE(back.hasAlphaChannel());
            EXPECT_GT(transparentSide.lightness(), 240); // white
        }
        EXPECT_GT(back.pixelColor(16, 16).red(), 200); // the opaque side survives
    }
}

TEST(ImageEngine, ProcessNamesResizesAndLeavesTheInputAlone) {
    ScratchDir dir;
    const fs::path file = dir / "holiday.png";
    ImageEngine::write(test::pattern(400, 300), file, ImageFormat::png(), 1);
    // Taken before any processing and compared at the end, after three jobs have read the file.
    const QByteArray before = digest(file);
    auto reporter = reporterFor(dir.path() / "out");

    ImageJob job;
    job.format = ImageFormat::webp();
    job.resize = ImageResize{ResizeMode::Fill, 100, 100, 100};
    job.suffix = "resized";
    const fs::path first = ImageEngine::process(file, job, *reporter);
    // Running the same job again must not overwrite the first result, so the second one gets a
    // number.
    const fs::path second = ImageEngine::process(file, job, *reporter);
    EXPECT_EQ(first.filename(), "holiday resized.webp");
    EXPECT_EQ(second.filename(), "holiday resized 2.webp");
    EXPECT_EQ(ImageEngine::pixelSize(first), QSizeF(100, 100));

    // With no format, resize or suffix the result keeps the input's format and name. That name is
    // free because the output folder is a different one.
    ImageJob same;
    same.maxLongEdge = 200;
    const fs::path kept = ImageEngine::process(file, same, *reporter);
    EXPECT_EQ(kept.filename(), "holiday.png");
    EXPECT_EQ(ImageEngine::pixelSize(kept), QSizeF(200, 150));

    EXPECT_EQ(digest(file), before);
    // Only finished results: no temporary or empty reserved names left behind.
    EXPECT_EQ(namesIn(dir.path() / "out"),
              (std::vector<std::string>{"holiday resized 2.webp", "holiday resized.webp",
                                        "holiday.png"}));
}

// Pixels stored in a wide-gamut profile come out as the same colours in sRGB, in the
// loaded picture and in a converted file.
TEST(ImageEngine, ColourProfilesAreAppliedOnLoad) {
    ScratchDir dir;
    const fs::path file = test::sourceFixture("photo/wide-gamut.jpg");
    auto reporter = reporterFor(dir.path() / "out");
    ImageJob job;
    job.format = ImageFormat::png();
    const fs::path converted = ImageEngine::process(file, job, *reporter);
    // The converted file goes through load as well. Pixels converted to sRGB but still labelled
    // with the old profile would be converted twice and miss these limits.
    for (const fs::path& source : {file, converted}) {
        SCOPED_TRACE(source.filename().string());
        const QColor green = ImageEngine::load(source).pixelColor(8, 8);
        EXPECT_LT(green.red(), 30);
        EXPECT_GT(green.green(), 185);
        EXPECT_LT(green.blue(), 30);
    }
}

// Resizing a picture with transparency must not pull the colour of invisible pixels into
// its edges.
TEST(ImageEngine, ResizedTransparencyHasNoDarkFringe) {
    ScratchDir dir;
    QImage logo(40, 40, QImage::Format_RGBA8888);
    // The invisible half is black on purpose. Averaging a white pixel and an invisible black one
    // channel by channel gives mid grey at half alpha, while weighting the colour by alpha gives
    // white at half alpha.
    logo.fill(QColor(0, 0, 0, 0));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 20; ++x) {
            logo.setPixelColor(x, y, Qt::white);
        }
    }
    const fs::path file = dir / "logo.png";
    ImageEngine::write(logo, file, ImageFormat::png(), 1);
    auto reporter = reporterFor(dir.path() / "out");
    for (const ImageResize& resize :
         {ImageResize{ResizeMode::Percent, 0, 0, 35}, ImageResize{ResizeMode::Exact, 57, 23, 0}}) {
        ImageJob job;
        job.resize = resize;
        const QImage small = ImageEngine::load(ImageEngine::process(file, job, *reporter))
                                 .convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                const QColor pixel = small.pixelColor(x, y);
                // At very low alpha the colour is rounded too coarsely to judge, and nobody would
                // see it.
                if (pixel.alpha() >= 8) {
                    ASSERT_GE(pixel.lightness(), 250)
                        << x << "," << y << " alpha " << pixel.alpha();
                }
            }
        }
    }
}

TEST(ImageEngine, BadInputsGetSentencesAndLeaveNothing) {
    ScratchDir dir;
    const fs::path out = dir.path() / "out";
    auto reporter = reporterFor(out);
    test::writeFile(dir / "broken.jpg", "not a picture at all");
    const fs::path good = dir / "good.png";
    ImageEngine::write(test::pattern(40, 30), good, ImageFormat::png(), 1);
    // A PNG's signature and header chunk take 33 bytes, so 60 bytes keep the dimensions readable
    // but cut off the picture data. Whether opening or decoding fails first is left open, hence
    // the two accepted messages below.
    const std::string truncated = test::readFile(good).substr(0, 60);
    test::writeFile(dir / "truncated.png", truncated);

    // Returns the text of the error, or "no error" if the job went through, so that an unexpected
    // success shows up as a mismatch. Exceptions of other types are not caught and fail the test.
    const auto messageOf = [&](const fs::path& file, const ImageJob& job) {
        try {
            ImageEngine::process(file, job, *reporter);
        } catch (const KestrovaError& error) {
            return error.message();
        }
        return std::string("no error");
    };
    const auto resize = [](ResizeMode mode, int w, int h, double percent = 100) {
        ImageJob job;
        job.resize = ImageResize{mode, w, h, percent};
        return job;
    };
    EXPECT_EQ(messageOf(dir / "broken.jpg", {}), "Couldn't open “broken.jpg”.");
    EXPECT_EQ(messageOf(dir / "missing.jpg", {}), "Couldn't open “missing.jpg”.");
    const std::string cut = messageOf(dir / "truncated.png", {});
    EXPECT_TRUE(cut == "Couldn't decode “truncated.png”." ||
                cut == "Couldn't open “truncated.png”.")
        << cut;
    EXPECT_EQ(messageOf(good, resize(ResizeMode::Exact, 0, 10)),
              "The width and height must be at least 1 pixel.");
    EXPECT_EQ(messageOf(good, resize(ResizeMode::Percent, 0, 0, 0)),
              "The percentage must be greater than 0.");
    // Each side fits an int, but the pixel count of 4 × 10^18 does not, so the limit has to hold
    // without 32-bit arithmetic.
    EXPECT_EQ(messageOf(good, resize(ResizeMode::Exact, 2'000'000'000, 2'000'000'000)),
              "The new size is too large. Choose at most 32,767 pixels a side and 200 "
              "megapixels in all.");
    // A percentage has no upper bound of its own. This one turns 40 × 30 into 400 million by 300
    // million pixels and must meet the same limit.
    EXPECT_EQ(messageOf(good, resize(ResizeMode::Percent, 0, 0, 1e9)),
              "The new size is too large. Choose at most 32,767 pixels a side and 200 "
              "megapixels in all.");
    ImageJob avif;
    avif.format = ImageFormat{FileType::AVIF, "AVIF", "avif", true, true};
    EXPECT_EQ(messageOf(good, avif), "This computer can't write AVIF files.");
    // Checked once after all the failures, so a leftover from any of them is found.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    // draw and pixelSize report failure with an empty result instead of an exception.
    EXPECT_FALSE(ImageEngine::draw(test::pattern(4, 4), QSizeF(1e6, 1e6)));
    EXPECT_FALSE(ImageEngine::pixelSize(dir / "broken.jpg"));
}

// Only the catalog's formats are decoded: drawings, documents, data tables and whatever
// only ImageMagick reads are refused, and the process keeps its own out-of-memory handling.
// BMP is still read (by Qt).
TEST(ImageEngine, OnlyTheAcceptedFormatsAreDecoded) {
    ScratchDir dir;
    const struct {
        const char* name;
        const char* content;
    } refused[] = {
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                        "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>"},
        {"page.pdf", "%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages"
                     "/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox"
                     "[0 0 8 8]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"},
        {"table.mat", "2 2\n0 1\n1 0\n"},
        {"icon.xpm", "/* XPM */\nstatic char *icon[] = {\"2 2 1 1\", \"a c #ff0000\", \"aa\", "
                     "\"aa\"};\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / c.name, c.content);
        // pixelSize has to refuse these too, since it reads a file without going through load.
        EXPECT_FALSE(ImageEngine::pixelSize(dir / c.name));
        try {
            ImageEngine::load(dir / c.name);
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), std::string("Couldn't open “") + c.name + "”.");
        }
    }
    // Checked after the refusals, so a handler installed while those files were being opened would
    // be noticed.
    EXPECT_EQ(std::get_new_handler(), nullptr);

    const fs::path bmp = dir / "old.bmp";
    ImageEngine::write(test::pattern(40, 30), bmp, ImageFormat::bmp(), 1, nullptr, 300);
    EXPECT_EQ(ImageEngine::pixelSize(bmp), QSizeF(40, 30));
    const QImage back = ImageEngine::load(bmp, 20);
    EXPECT_EQ(back.size(), QSize(20, 15));
    // BMP files usually store their rows from the bottom up. Testing two opposite corners would
    // reveal a picture that came back upside down.
    EXPECT_GT(back.pixelColor(3, 3).red(), 200);
    EXPECT_GT(back.pixelColor(17, 12).lightness(), 240);
    // The file states whole dots per metre: 300 dpi is 11,811, which converts back to 299.9994.
    EXPECT_NEAR(QImage(QString::fromStdString(bmp.string())).dotsPerMeterX() * 0.0254, 300, 1);
}

TEST(ImageEngine, CompressNeverGrowsAFileInItsOwnFormat) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const struct {
        const char* name;
        const ImageFormat& format;
        double quality;
        bool keep;
    } cases[] = {
        {"low.jpg", ImageFormat::jpeg(), 0.3, false}, // re-encodes come out bigger
        {"high.jpg", ImageFormat::jpeg(), 0.98, false},
        {"kept.jpg", ImageFormat::jpeg(), 0.3, true},
        {"flat.png", ImageFormat::png(), 1, false},
        {"low.webp", ImageFormat::webp(), 0.3, false},
        {"plain.tiff", ImageFormat::tiff(), 1, false},
        {"small.gif", ImageFormat::gif(), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writePhoto(test::noise(96, 64), file, c.format, c.quality, 1, false);
        ImageJob job;
        job.suffix = "compressed";
        job.sizeRule = SizeRule::NeverBigger;
        job.keepMetadata = c.keep;
        const fs::path out = ImageEngine::process(file, job, *reporter);
        EXPECT_LE(fs::file_size(out), fs::file_size(file));
        // An empty file would also pass the size check, so the result must still be readable as a
        // picture.
        EXPECT_TRUE(ImageEngine::pixelSize(out));
        if (c.keep) {
            // Copying the file whole is possible only when details are kept. Without keepMetadata
            // the details have to come out first.
            EXPECT_EQ(test::readFile(out), test::readFile(file)); // the original's bytes
        }
    }
}

// With "keep metadata" off no output ever carries a location: every source format that can
// hold one, every output format, and the convert, resize, compress (including the
// detail-free copy) and size-fitting paths.
TEST(ImageEngine, NoLocationEverLeavesWithoutKeepMetadata) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const ImageFormat* sources[] = {&ImageFormat::jpeg(), &ImageFormat::png(), &ImageFormat::heic(),
                                    &ImageFormat::webp(), &ImageFormat::tiff()};
    for (const ImageFormat* source : sources) {
        // The low quality makes the compress job likely to fall back to the copy, the high one
        // likely to use a new encoding, so both ways of dropping the location get a turn.
        for (const double quality : {0.3, 0.95}) {
            const fs::path file =
                dir / ("located " + std::to_string(int(quality * 100)) + "." + source->ext);
            test::writePhoto(test::noise(64, 48), file, *source, quality, 1, true);
            SCOPED_TRACE(file.filename().string());
            // If the location had not been written in the first place, every check below would
            // pass without proving anything.
            ASSERT_TRUE(ImageEngine::hasLocation(file));

            std::vector<fs::path> outputs;
            for (const ImageFormat& format : ImageFormat::writable()) {
                ImageJob convert;
                convert.format = format;
                // These jobs often ask for a name that is already taken. process then adds a
                // number, so all the results still exist when they are examined below.
                outputs.push_back(ImageEngine::process(file, convert, *reporter));
                convert.resize = ImageResize{ResizeMode::Percent, 0, 0, 50};
                outputs.push_back(ImageEngine::process(file, convert, *reporter));
            }
            ImageJob compress;
            compress.suffix = "compressed";
            compress.sizeRule = SizeRule::NeverBigger;
            outputs.push_back(ImageEngine::process(file, compress, *reporter));
            // The 20 KB minimum sends this small picture through enlarging and padding as well.
            outputs.push_back(ImageEngine::fitToKB(file, 50, 20, *reporter));
            const fs::path copy = dir.path() / ("copy." + source->ext);
            // A refusal is acceptable here, since the copy is not possible for every format. Only
            // a copy that was made has to be free of the location.
            if (ImageEngine::copyWithoutDetails(file, copy, *source)) {
                outputs.push_back(copy);
                EXPECT_LE(fs::file_size(copy), fs::file_size(file));
            }
            for (const fs::path& out : outputs) {
                SCOPED_TRACE(out.filename().string());
                EXPECT_FALSE(ImageEngine::hasLocation(out));
                // Reads the tags directly as well, so a location that hasLocation overlooks is
                // still caught. With a start position of 0, rfind matches only at the beginning of
                // the key.
                for (const auto& [key, value] : test::exifOf(out)) {
                    EXPECT_EQ(key.rfind("Exif.GPSInfo", 0), std::string::npos) << key;
                }
            }
        }
    }
}

// A phone photo stored sideways: when compress falls back to the original's picture
// without its details, the orientation stays and the result still shows upright.
TEST(ImageEngine, CompressKeepsARotatedPhotoUpright) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    for (const ImageFormat* format : {&ImageFormat::jpeg(), &ImageFormat::webp()}) {
        const fs::path file = dir / ("phone." + format->ext);
        SCOPED_TRACE(file.filename().string());
        test::writePhoto(test::noise(1000, 600), file, *format, 0.3, 6, false);
        // Stored 1000 × 600 and shown as 600 × 1000, which is the size the result must report too.
        ASSERT_EQ(ImageEngine::pixelSize(file), QSizeF(600, 1000));
        ImageJob job;
        job.suffix = "compressed";
        job.sizeRule = SizeRule::NeverBigger;
        const fs::path out = ImageEngine::process(file, job, *reporter);
        // EXPECT_NE would print both files' bytes on failure; comparing inside EXPECT_FALSE
        // doesn't.
        EXPECT_FALSE(test::readFile(out) == test::readFile(file)); // the detail-free copy
        EXPECT_EQ(test::exifOf(out).count("Exif.Image.Make"), 0u);
        EXPECT_EQ(ImageEngine::pixelSize(out), QSizeF(600, 1000));
        // Exactly equal pixels show that the compressed data was carried over, because another
        // lossy encoding would change the noise. Losing the orientation would make the sizes
        // differ.
        EXPECT_EQ(ImageEngine::load(out), ImageEngine::load(file));
    }
}

// Wraps a payload in a JPEG APP1 segment, the kind that holds EXIF and XMP. The length is stored
// high byte first and includes its own two bytes: a payload of 300 gives 302, or 01 2E. Payloads
// above 65,533 bytes would not fit.
std::string app1(const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF)} + payload;
}

// Segments as cameras, phones and editors leave them: a second EXIF segment, extended XMP,
// further pictures after the first, unknown data after it.
TEST(ImageEngine, LocationIsLookedForInEverySegment) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const fs::path plain = dir / "plain.jpg";
    ImageEngine::write(test::noise(96, 64), plain, ImageFormat::jpeg(), 0.3);
    const std::string jpeg = test::readFile(plain);
    // Inserts segments right behind the two start bytes, where readers expect to find them, and
    // leaves the rest of the picture as it was.
    const auto afterStart = [&](const std::string& segments) {
        return jpeg.substr(0, 2) + segments + jpeg.substr(2);
    };
    const std::string gpsExif = test::exifBlob(1, true);
    // The explicit length of 29 keeps the zero byte that ends the identifier; without it the
    // string would stop there. The 32-digit value further on must match the one in each extension
    // chunk, as it ties the two together.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://"
                            "www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:"
                            "HasExtendedXMP=\"0123456789ABCDEF0123456789ABCDEF\"/></rdf:RDF>"
                            "</x:xmpmeta>";
    const std::string extension = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                                  "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:"
                                  "Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                                  "exif:GPSLatitude=\"48,51.0N\" exif:GPSLongitude=\"2,21.0E\"/>"
                                  "</rdf:RDF></x:xmpmeta>";
    // Makes one chunk of the extension from the bytes [from, to). The header is the identifier
    // with its zero byte (35 bytes), the 32-digit value, then the full length and this chunk's
    // offset. The digits stand in a literal of their own because "\0" followed directly by "01"
    // would be read as a single octal escape.
    const auto extendedXmp = [&](size_t from, size_t to) {
        const uint32_t total = uint32_t(extension.size());
        // One literal: gcc 12 warns falsely (-Warray-bounds) on std::string + literal here.
        std::string header("http://ns.adobe.com/xmp/extension/\0"
                           "0123456789ABCDEF0123456789ABCDEF",
                           67);
        for (const uint32_t value : {total, uint32_t(from)}) {
            // Both numbers take four bytes, highest first: an offset of 200 is written as 00 00 00
            // C8.
            for (const int shift : {24, 16, 8, 0}) {
                header += char((value >> shift) & 0xFF);
            }
        }
        return app1(header + extension.substr(from, to - from));
    };
    const struct {
        const char* name;
        std::string bytes;
        bool located;
        std::string secret; // bytes that must not reach the result
    } cases[] = {
        {"second exif.jpg", afterStart(app1(test::exifBlob(1, false)) + app1(gpsExif)), true,
         gpsExif},
        // Both property names are split across chunks, which arrive out of order.
        {"extended xmp.jpg",
         afterStart(app1(xmp) + extendedXmp(200, extension.size()) + extendedXmp(0, 170) +
                    extendedXmp(170, 200)),
         true, extension.substr(200)},
        {"located preview.jpg", jpeg + afterStart(app1(gpsExif)), true, gpsExif},
        {"unknown trailer.jpg", jpeg + "trailing words nobody can check", true, "nobody"},
        {"clean preview.jpg", jpeg + jpeg, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writeFile(file, c.bytes);
        // The added bytes must not stop the first picture from being read, or the checks below
        // would be about a broken file.
        ASSERT_TRUE(ImageEngine::pixelSize(file));
        EXPECT_EQ(ImageEngine::hasLocation(file), c.located);
        if (!c.located) {
            continue;
        }
        ImageJob job;
        job.suffix = "compressed";
        const fs::path out = ImageEngine::process(file, job, *reporter);
        const std::string written = test::readFile(out);
        EXPECT_FALSE(written == c.bytes) << "byte for byte the original";
        // Looks at the raw bytes, so data that no metadata reader would report is found too.
        EXPECT_EQ(written.find(c.secret), std::string::npos);
        EXPECT_FALSE(ImageEngine::hasLocation(out));
    }
}

TEST(ImageEngine, CopyWithoutDetailsKeepsTheCompressedPicture) {
    ScratchDir dir;
    const fs::path file = dir / "located.jpg";
    test::writePhoto(test::noise(64, 48), file, ImageFormat::jpeg(), 0.5, 1, true);
    const fs::path copy = dir / "copy.jpg";
    ASSERT_TRUE(ImageEngine::copyWithoutDetails(file, copy, ImageFormat::jpeg()));
    // No tag at all may remain here, not just none for the location. The source has orientation 1,
    // so there is no turn to preserve.
    EXPECT_TRUE(test::exifOf(copy).empty());
    EXPECT_EQ(ImageEngine::load(copy), ImageEngine::load(file));
    // A file whose content is not of the named format is refused, leaving nothing.
    const fs::path png = dir / "copy.png";
    // The file holds a JPEG, so asking for a PNG copy must fail rather than produce a file whose
    // name and content disagree.
    EXPECT_FALSE(ImageEngine::copyWithoutDetails(file, png, ImageFormat::png()));
    EXPECT_FALSE(fs::exists(png));
}

// The resolution belongs to the photo details: kept with them whichever way the original
// states it (PNG's own chunk, WebP's EXIF), dropped without them.
TEST(ImageEngine, ResolutionTravelsWithTheDetails) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    for (const ImageFormat* source :
         {&ImageFormat::png(), &ImageFormat::webp(), &ImageFormat::jpeg(), &ImageFormat::tiff()}) {
        const fs::path file = dir / ("print." + source->ext);
        ImageEngine::write(test::pattern(40, 30), file, *source, 0.9, nullptr, 300);
        SCOPED_TRACE(file.filename().string());
        // Confirms that the source states its resolution before the results are judged. PNG counts
        // whole pixels per metre, so 300 comes back as 299.9994, within the tolerance.
        EXPECT_NEAR(ImageEngine::metadata(file)->dpi.value_or(0), 300, 0.01);
        for (const bool keep : {true, false}) {
            ImageJob job;
            job.format = ImageFormat::jpeg();
            job.keepMetadata = keep;
            const auto written = ImageEngine::metadata(ImageEngine::process(file, job, *reporter));
            ASSERT_TRUE(written);
            if (keep) {
                EXPECT_NEAR(written->dpi.value_or(0), 300, 0.01);
            } else {
                // An encoder may write a default resolution of its own, so the test asks only that
                // it isn't the original's 300.
                EXPECT_NE(std::lround(written->dpi.value_or(0)), 300);
            }
        }
    }
}

TEST(ImageEngine, KeptDetailsStayWithTheLocation) {
    ScratchDir dir;
    auto reporter = reporterFor(dir.path() / "out");
    const fs::path file = dir / "located.jpg";
    test::writePhoto(test::noise(64, 48), file, ImageFormat::jpeg(), 0.9, 1, true);
    ImageJob job;
    job.format = ImageFormat::png();
    job.keepMetadata = true;
    // The counterpart of the tests above: with keepMetadata on, the location must survive even a
    // change of format, so dropping it everywhere would not be a valid shortcut.
    EXPECT_TRUE(ImageEngine::hasLocation(ImageEngine::process(file, job, *reporter)));
}

TEST(ImageEngine, ProcessIsCancellable) {
    ScratchDir dir;
    const fs::path file = dir / "a.png";
    ImageEngine::write(test::pattern(40, 30), file, ImageFormat::png(), 1);
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    context.folderOverride = dir.path() / "out";
    auto reporter = Reporter::make([](auto, auto) {}, context);
    // The token shares its state with the source, so a stop requested after the reporter was made
    // still reaches it. Asking before the calls start makes the outcome independent of timing.
    stop.request_stop();
    EXPECT_THROW(ImageEngine::process(file, ImageJob{}, *reporter), Cancelled);
    EXPECT_THROW(ImageEngine::fitToKB(file, 10, std::nullopt, *reporter), Cancelled);
    // The folder may be missing or empty, but a cancelled run must not leave a reserved name or a
    // partial file in it.
    EXPECT_TRUE(!fs::exists(dir.path() / "out") || fs::is_empty(dir.path() / "out"));
}

} // namespace
} // namespace kestrova
