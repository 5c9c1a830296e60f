/*
 * Pins the texts and sizes that MediaFacts gives for media files. The first tests cover the small
 * formatters and the one-line description of videos, sounds, pictures, unknown files and missing
 * ones. The ContactSheet tests check the sheet arithmetic on plain numbers first, then the same
 * arithmetic through real files, where the description, the decoded JPEG and the frame times must
 * agree.
 */
#include "agent/MediaFacts.h"

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "core/Format.h"
#include "media/MediaProbe.h"
#include "photo/ImageEngine.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::agent::MediaFacts {
namespace {

namespace fs = std::filesystem;

TEST(MediaFacts, ClockAndRateTexts) {
    // Tenths are cut, not rounded: 65.37 gives 1:05.3, and 59.99 stays below the minute. Hours
    // appear from 3600 on, and a negative or non-finite time becomes a question mark.
    const std::vector<std::pair<double, std::string>> clocks = {
        {0, "0:00.0"},          {65.37, "1:05.3"}, {59.99, "0:59.9"}, {3600, "1:00:00.0"},
        {3723.45, "1:02:03.4"}, {-1, "?"},         {NAN, "?"},        {INFINITY, "?"}};
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(clock(seconds), text) << seconds;
    }
    // Rates keep at most two decimals and lose trailing zeros, so 29.996 rounds to 30.00 and is
    // shown as 30.
    EXPECT_EQ(fpsText(29.996), "30");
    EXPECT_EQ(fpsText(29.97), "29.97");
    EXPECT_EQ(fpsText(0), "0");
    EXPECT_EQ(kHzText(22050), "22.1");
    EXPECT_EQ(kHzText(48000), "48");
    EXPECT_EQ(channelsText(6), "6 ch");
    // The tag takes part as well as the codec name: the same “hevc” reads hev1 under one tag and
    // HEVC under the other.
    EXPECT_EQ(videoCodec("hevc", kestrova::media::fourcc("hev1")), "hev1");
    EXPECT_EQ(videoCodec("hevc", kestrova::media::fourcc("hvc1")), "HEVC");
    EXPECT_EQ(videoCodec("vp9", 0), "VP9");
    EXPECT_EQ(audioCodec("pcm_s16le"), "PCM");
}

TEST(MediaFacts, DescribeReadsVideoSoundAndPictures) {
    const kestrova::test::ScratchDir dir;
    const fs::path clip = kestrova::test::media::clip();
    // Taken from the fixture on disk, so the expected text doesn't depend on how large the encoder
    // made it.
    const std::string size = Format::bytes(Format::size(clip));
    EXPECT_EQ(describe(clip),
              clip.string() +
                  " — video 0:02.0 · 320×240 · 30 fps · H.264 · AAC 44.1 kHz stereo · " + size);
    const fs::path silent = kestrova::test::media::silentClip();
    EXPECT_NE(describe(silent).find("· H.264 · no sound · "), std::string::npos);
    EXPECT_NE(describe(kestrova::test::media::rotatedClip()).find(" · 240×320 · "),
              std::string::npos);

    const fs::path wav = kestrova::test::media::toneWav();
    // The rate follows from the sound itself: 44,100 samples × 16 bits × 2 channels is 1,411,200
    // bits a second.
    EXPECT_EQ(describe(wav), wav.string() + " — audio 0:01.0 · PCM 44.1 kHz stereo · 1411 kbps · " +
                                 Format::bytes(Format::size(wav)));

    // Has an alpha channel and is fully clear, which is what “with transparency” below reports.
    QImage picture(40, 30, QImage::Format_RGBA8888);
    picture.fill(Qt::transparent);
    const fs::path png = dir / "p.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    EXPECT_EQ(describe(png), png.string() + " — PNG image 40×30 with transparency · " +
                                 Format::bytes(Format::size(png)));
    // The capitals in the extension must not keep the file from being read as a picture. JPEG has
    // no alpha channel, hence the conversion before saving.
    const fs::path jpeg = dir / "p.JPEG";
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888)
                    .save(QString::fromStdString(jpeg.string()), "JPEG"));
    EXPECT_NE(describe(jpeg).find(" — JPEG image 40×30 · "), std::string::npos);
    // A BMP as the photo tools write it.
    const fs::path bmp = dir / "p.bmp";
    ImageEngine::write(picture, bmp, ImageFormat::bmp(), 1);
    EXPECT_EQ(describe(bmp),
              bmp.string() + " — BMP image 40×30 · " + Format::bytes(Format::size(bmp)));

    // One second at 10 frames a second gives the 10 frames and 1.00 s expected below.
    const fs::path gif = kestrova::test::fixture(
        "anim.gif", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1"});
    EXPECT_NE(describe(gif).find(" — GIF 64×48, 10 frames, 1.00 s · "), std::string::npos)
        << describe(gif);

    // A file that is no known medium gets just its size, and a missing path gets a text of its own
    // instead of an exception.
    const fs::path junk = dir / "junk.markdown";
    kestrova::test::writeFile(junk, "hello");
    EXPECT_EQ(describe(junk), junk.string() + " — 5 bytes");
    EXPECT_EQ(describe(dir / "none.mov"), (dir / "none.mov").string() + " — missing");
}

TEST(ContactSheet, GeometryFollowsTheTileCount) {
    struct Case {
        int tiles, w, h, tileWidth;
        SheetGeometry expected;
    };
    // The expected values are tile width and height, columns, rows, gap, then sheet width and
    // height. Six tiles make 3 × 320 + 2 × 4 = 968 by 2 × 180 + 4 = 364, and five leave one cell
    // empty. A single tile has no gap and may be twice the asked width but is not enlarged: 1000
    // becomes 640, while 300 stays. A side never falls below 1.
    const std::vector<Case> cases = {
        {6, 1920, 1080, 320, {320, 180, 3, 2, 4, 968, 364}},
        {4, 1920, 1080, 320, {320, 180, 2, 2, 4, 644, 364}},
        {5, 1920, 1080, 320, {320, 180, 3, 2, 4, 968, 364}},
        {2, 1920, 1080, 160, {160, 90, 2, 1, 4, 324, 90}},
        {1, 640, 480, 320, {640, 480, 1, 1, 0, 640, 480}},
        {1, 300, 200, 320, {300, 200, 1, 1, 0, 300, 200}},
        {1, 1000, 1, 320, {640, 1, 1, 1, 0, 640, 1}},
        // A tall, narrow picture: tiles no taller than the box frames are taken in.
        {6, 2, 640, 320, {320, 640, 3, 2, 4, 968, 1284}},
        {1, 1, 640, 320, {1, 640, 1, 1, 0, 1, 640}},
        {2, 1, 100'000, 480, {480, 960, 2, 1, 4, 964, 960}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles) + " tiles of " + std::to_string(c.w));
        const SheetGeometry g = sheetGeometry(c.tiles, c.w, c.h, c.tileWidth);
        EXPECT_EQ(std::tie(g.tileWidth, g.tileHeight, g.columns, g.rows, g.gap, g.width, g.height),
                  std::tie(c.expected.tileWidth, c.expected.tileHeight, c.expected.columns,
                           c.expected.rows, c.expected.gap, c.expected.width, c.expected.height));
    }
}

TEST(ContactSheet, FramesOfAVideoAndOneThumbnailOfAPhoto) {
    const fs::path clip = kestrova::test::media::clip();
    const Sheet frames = contactSheet(clip, {}, 4, 160);
    // The times are the middles of four equal parts of 2 s, 0.25 to 1.75, with the tenths cut.
    // Tiles of 160×120 make 2 × 160 + 4 = 324 by 2 × 120 + 4 = 244.
    EXPECT_EQ(frames.description,
              "4 frames (0:00.2, 0:00.7, 0:01.2, 0:01.7) in one 324×244 sheet, about 105 tokens.");
    // Decoded again to prove that the picture really has the size the text claims.
    const QImage decoded =
        QImage::fromData(frames.jpeg.data(), static_cast<int>(frames.jpeg.size()));
    EXPECT_EQ(decoded.size(), QSize(324, 244));

    // Times past the end are clamped to 0.05 s before it, negative ones to 0.
    EXPECT_EQ(contactSheet(clip, {-4, 30}, 6, 160).description,
              "2 frames (0:00.0, 0:01.9) in one 324×120 sheet, about 51 tokens.");
    // A single time gives a preview instead of a sheet, at up to twice the tile width: 2 × 160 =
    // 320.
    EXPECT_EQ(contactSheet(clip, {1}, 6, 160).description, "320×240 preview, about 102 tokens.");

    const kestrova::test::ScratchDir dir;
    // Larger than the preview may be, so 4000×3000 has to come down to 2 × 320 = 640 wide.
    QImage photo(4000, 3000, QImage::Format_RGB888);
    photo.fill(Qt::red);
    const fs::path jpg = dir / "big.jpg";
    ASSERT_TRUE(photo.save(QString::fromStdString(jpg.string()), "JPEG"));
    EXPECT_EQ(contactSheet(jpg, {}, 6, 320).description, "640×480 preview, about 409 tokens.");

    // Zero frames and a file without a picture must both throw.
    EXPECT_THROW(contactSheet(clip, {}, 0, 320), KestrovaError);
    EXPECT_THROW(contactSheet(kestrova::test::media::toneWav(), {}, 2, 320), KestrovaError);
}

TEST(ContactSheet, ATallNarrowVideoGivesASheetOfBoundedSize) {
    const fs::path tall = kestrova::test::fixture(
        "tall.mp4",
        kestrova::test::media::join({{"-f", "lavfi", "-i", "testsrc2=size=16x2400:duration=1"},
                                     kestrova::test::media::kH264}));
    // At 16×2400 a tile 320 wide would be 48,000 high. Its height stops at 640, so two rows and
    // the gap make 1284.
    const Sheet sheet = contactSheet(tall, {}, 6, 320);
    EXPECT_NE(sheet.description.find(" in one 968×1284 sheet"), std::string::npos)
        << sheet.description;
}

} // namespace
} // namespace kestrova::agent::MediaFacts
