/*
 * Exercises decoding, encoding, transcoding and GIF writing mostly as round trips: a test makes or
 * takes a short video, passes it through the class under test, then reads the result back with
 * probe() or VideoDecoder. countFrames(), gifDelays() and pictureDifference() turn a result into
 * numbers that can be compared. Written files are read only after finish() has been called on
 * their encoder or GIF writer. Colour checks allow a few levels of difference because the video
 * codecs are lossy.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/GifWriter.h"
#include "media/MediaProbe.h"
#include "media/Transcode.h"
#include "media/VideoEncoder.h"
#include "media/VideoFrames.h"

#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::media {
namespace {

using namespace kestrova::test::media;

// Decodes the file to its end instead of trusting a frame count stored in it, so a frame that
// can't be decoded is not counted as present.
int countFrames(const std::filesystem::path& file) {
    VideoDecoder decoder(file, {});
    int n = 0;
    while (decoder.next()) {
        ++n;
    }
    return n;
}

// Delays of the graphic control blocks of a GIF, in hundredths of a second.
std::vector<int> gifDelays(const std::filesystem::path& file) {
    const std::string bytes = test::readFile(file);
    std::vector<int> delays;
    for (size_t i = 0; i + 5 < bytes.size(); ++i) {
        // A graphic control block starts with 0x21 0xF9 and its length, 4. The flags come next, at
        // i + 3, and then the delay. The bytes are searched for this pattern, not parsed block by
        // block.
        if (uint8_t(bytes[i]) == 0x21 && uint8_t(bytes[i + 1]) == 0xF9 && bytes[i + 2] == 4) {
            // The delay is stored low byte first: 07 00 gives 7, and 2C 01 gives 300.
            delays.push_back(uint8_t(bytes[i + 4]) | uint8_t(bytes[i + 5]) << 8);
        }
    }
    return delays;
}

TEST(VideoDecoder, HandsOutEveryFrameScaledAndUpright) {
    // 2 s at 30 fps.
    EXPECT_EQ(countFrames(clip()), 60);
    // Only the width is limited; the height has to follow in proportion, 240 to 120.
    VideoDecoder small(clip(), {.maxWidth = 160});
    const auto first = small.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.size(), QSize(160, 120));
    VideoDecoder turned(rotatedClip(), {});
    const auto upright = turned.next();
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->image.size(), QSize(240, 320));
}

TEST(VideoDecoder, FrameAtTimesForwardBackwardAndPastTheEnd) {
    VideoDecoder decoder(clip(), {.maxHeight = 60});
    // The order makes the decoder go back as well as forward, and 5.0 lies beyond the 2 s clip.
    for (const double t : {1.0, 0.2, 1.9, 0.0, 5.0}) {
        SCOPED_TRACE(t);
        const auto frame = decoder.frameAt(t);
        ASSERT_TRUE(frame);
        // The frame wanted is the last one starting at or before t. For t = 0.2 its time must lie
        // between about 0.166 and 0.201. Past the end, t is replaced by 1.967, the start of the
        // last frame (59/30).
        EXPECT_LE(frame->time, std::min(t, 1.967) + 0.001);
        EXPECT_GT(frame->time, std::min(t, 1.967) - 1.0 / 30 - 0.001);
    }
    EXPECT_THROW(VideoDecoder(toneWav(), {}), KestrovaError);
}

TEST(VideoEncoder, EncodesImagesWithSoundAndRotation) {
    test::ScratchDir dir;
    for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::HEVC}) {
        const auto file = dir / (codec == VideoCodec::HEVC ? "hevc.mp4" : "avc.mp4");
        VideoEncoder encoder(
            file, {.codec = codec, .width = 160, .height = 120, .bitrate = 300000, .rotation = 90},
            AudioEncodeSettings{48000, 2, 96000});
        for (int i = 0; i < 12; ++i) {
            // 200×150 and 160×120 are both 4:3, so the scaling doesn't distort the picture.
            QImage image(200, 150, QImage::Format_RGB32); // scaled to fit
            image.fill(QColor::fromHsv(i * 30, 255, 255));
            encoder.addFrame(image);
            // One buffer for each channel. 1600 samples at 48 kHz last 1/30 s, so sound and
            // picture advance together, and 12 rounds make the 0.4 s expected below.
            encoder.addAudio({std::vector<float>(1600, 0.1f), std::vector<float>(1600, -0.1f)});
        }
        encoder.finish();
        const MediaFacts facts = probe(file);
        ASSERT_TRUE(facts.video && facts.audio);
        EXPECT_EQ(facts.video->codecTag, fourcc(codec == VideoCodec::HEVC ? "hvc1" : "avc1"));
        EXPECT_EQ(facts.video->rotation, 90);
        EXPECT_EQ(facts.audio->codec, "aac");
        EXPECT_NEAR(facts.duration, 0.4, 0.05);
        EXPECT_EQ(countFrames(file), 12);
    }
    // With chroma stored at half the width and height, an odd width such as 161 can't be split
    // evenly.
    EXPECT_THROW(VideoEncoder(dir / "odd.mp4", {.width = 161, .height = 120, .bitrate = 1000}),
                 KestrovaError);
}

// A slowly turning gradient: every frame differs from the last by about a level, the
// pictures the made videos draw.
QImage turningGradient(int width, int height, int frame) {
    QImage image = VideoEncoder::picture(width, height);
    QPainter painter(&image);
    const double a = 0.005 * frame;
    // The two ends lie opposite each other, one picture width from the centre. At 320×240 that is
    // 320 against a half diagonal of 200, so the corners never reach the end colours and no flat
    // area appears. Over 60 frames the axis turns by about 0.3 radians.
    QLinearGradient turning(width / 2.0 + width * std::cos(a), height / 2.0 + width * std::sin(a),
                            width / 2.0 - width * std::cos(a), height / 2.0 - width * std::sin(a));
    turning.setColorAt(0, QColor(214, 90, 120));
    turning.setColorAt(1, QColor(160, 70, 170));
    painter.fillRect(image.rect(), turning);
    return image;
}

TEST(VideoEncoder, AFinestQuantizerKeepsEasyPicturesUnderTheRate) {
    test::ScratchDir dir;
    // Encodes the same 60 frames each time, so that only the quantizer limit differs between the
    // files compared. The rate of 307200 bit/s would allow about 77 kB for 2 s.
    const auto encoded = [&](int finest) {
        const auto file = dir / ("q" + std::to_string(finest) + ".mp4");
        VideoEncoder encoder(
            file,
            {.width = 320, .height = 240, .bitrate = 320 * 240 * 4, .finestQuantizer = finest});
        for (int i = 0; i < 60; ++i) {
            encoder.addFrame(turningGradient(320, 240, i));
        }
        encoder.finish();
        return std::filesystem::file_size(file);
    };
    const auto free = encoded(0);
    const auto floored = encoded(18);
    // The limit has to save at least two thirds of the bytes, not merely some.
    EXPECT_LT(floored * 3, free) << floored << " bytes against " << free;
}

// Every write into /dev/full fails as on a full disk.
TEST(VideoEncoder, AFullDiskGetsTheOneWriteFailureSentence) {
    std::string message;
    try {
        // The encoder is made inside the try block because the failure may surface on opening, on
        // adding a frame or only in finish(), when buffered data is written out.
        VideoEncoder encoder("/dev/full", {.width = 160, .height = 120, .bitrate = 300000});
        for (int i = 0; i < 60; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 6, 255, 255));
            encoder.addFrame(image);
        }
        encoder.finish();
    } catch (const KestrovaError& error) {
        message = error.message();
    }
    EXPECT_EQ(message, "There isn't enough space on the disk to save the result.");
}

// Mean difference of the colour channels of two pictures of one size, 0 … 255.
double pictureDifference(const QImage& a, const QImage& b) {
    // Both pictures get the same byte order first, with alpha as every fourth byte. The loops use
    // the size of x for both, so y must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) {
            // Alpha is left out of the sum, which is why the mean below divides by three channels
            // and not four.
            sum += i % 4 == 3 ? 0 : std::abs(int(p[i]) - int(q[i]));
        }
    }
    return sum / (x.width() * x.height() * 3.0);
}

TEST(VideoEncoder, TakesDecodedFramesRawOrDrawnWithoutShiftingColours) {
    test::ScratchDir dir;
    VideoDecoder source(clip(), {.format = QImage::Format_ARGB32_Premultiplied});
    // Frame 15 starts at exactly 0.5 s. The raw frame and the image below come from the same
    // moment, so both ways into the encoder start from one picture.
    const auto raw = source.rawFrameAt(0.5);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->width(), 320);
    EXPECT_EQ(raw->height(), 240);
    EXPECT_NEAR(raw->time(), 0.5, 0.001);
    const QImage picture = source.frameAt(0.5)->image;
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);

    struct Case {
        const char* name;
        int width, height;
        bool drawn;
    };
    // The cases cover a raw frame of the encoder's own size, a raw frame that must be scaled, and
    // an RGB image that must be converted to YUV.
    for (const Case& c : {Case{"same.mp4", 320, 240, false}, Case{"scaled.mp4", 160, 120, false},
                          Case{"drawn.mp4", 320, 240, true}}) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        VideoEncoder encoder(file, {.width = c.width, .height = c.height, .bitrate = 2'000'000});
        for (int i = 0; i < 3; ++i) {
            // The same frame is added three times and again in the next case, so addFrame() must
            // leave it usable.
            c.drawn ? encoder.addFrame(picture) : encoder.addFrame(*raw);
        }
        encoder.finish();
        EXPECT_EQ(countFrames(file), 3);
        VideoDecoder made(file, {});
        // Decoding the source at the width of the case gives both pictures one size, as
        // pictureDifference() needs.
        VideoDecoder expected(clip(), {.maxWidth = c.width});
        EXPECT_LT(pictureDifference(made.frameAt(0)->image, expected.frameAt(0.5)->image), 6);
    }
}

// A frame handed out keeps its pixels while later pictures are converted into the
// converter's reused buffers; colours as players read an untagged 120-line video (BT.601,
// studio range).
TEST(FrameConverter, FramesKeepTheirPixelsWhileLaterOnesAreConverted) {
    FrameConverter converter(160, 120);
    const auto converted = [&](QColor colour) {
        QImage picture(160, 120, QImage::Format_RGB32); // rows not padded: copied first
        picture.fill(colour);
        return converter.convert(picture);
    };
    // Both frames stay held through the later conversions. If the converter reused a buffer still
    // in use, red would turn into blue or green.
    const RawFrame red = converted(Qt::red);
    const RawFrame blue = converted(Qt::blue);
    const auto expectColour = [](const RawFrame& frame, int y, int u, int v) {
        ASSERT_EQ(frame.width(), 160);
        ASSERT_EQ(frame.height(), 120);
        // Row 60, column 80 is the middle of the picture; the chroma planes are half as wide and
        // high, so the same spot is row 30, column 40. Rows may be padded, hence the step by
        // stride instead of width.
        EXPECT_NEAR(frame.plane(0).data[60 * frame.plane(0).stride + 80], y, 1);
        EXPECT_NEAR(frame.plane(1).data[30 * frame.plane(1).stride + 40], u, 1);
        EXPECT_NEAR(frame.plane(2).data[30 * frame.plane(2).stride + 40], v, 1);
    };
    // Pure red gives Y = 16 + 219 × 0.299, about 81, and Cr reaches its upper limit of 240. For
    // blue, Y is 16 + 219 × 0.114, about 41, and Cb is the one at 240.
    expectColour(red, 81, 90, 240);
    expectColour(blue, 41, 240, 110);
    for (int i = 0; i < 3; ++i) {
        converted(Qt::green); // given back at once, its buffer used again
    }
    expectColour(red, 81, 90, 240);
    EXPECT_THROW(FrameConverter(161, 120), std::invalid_argument);
}

// Pictures whose width is not a multiple of the converter's SIMD block: the conversion
// writes whole blocks, so every picture it writes into needs padded rows.
TEST(VideoDecoder, OddSizesConvertInBothFormatsAndEncodeBack) {
    test::ScratchDir dir;
    // The sizes are all even, as yuv420p needs, but 2, 30 and 202 have odd halves (1, 15 and 101),
    // so their chroma rows end on an odd sample.
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{2, 2}, {30, 30}, {202, 114}, {360, 640}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        const auto source = test::fixture(
            "odd-" + size + ".mp4",
            join({{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=1"}, kH264}));
        // The two formats order their bytes differently in memory, so each is converted and
        // encoded back in turn. The second pass writes over the file of the first.
        for (const auto format : {QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied}) {
            VideoDecoder decoder(source, {.format = format});
            int n = 0;
            QImage last;
            while (auto frame = decoder.next()) {
                EXPECT_EQ(frame->image.size(), QSize(width, height));
                last = frame->image;
                ++n;
            }
            EXPECT_EQ(n, 10);
            // Drawn frames of the same odd size go back through the RGB to YUV converter.
            const auto file = dir / ("back-" + size + ".mp4");
            VideoEncoder encoder(file, {.width = width, .height = height, .bitrate = 200'000});
            for (int i = 0; i < 3; ++i) {
                encoder.addFrame(last);
            }
            encoder.finish();
            EXPECT_EQ(countFrames(file), 3);
            VideoDecoder made(file, {});
            // The limit is wider than for the larger clip above: at 2×2 a single chroma sample
            // stands for all four pixels.
            EXPECT_LT(pictureDifference(made.next()->image, last), 12);
        }
    }
}

TEST(Transcode, RangeSizeRotationAndForeignInput) {
    test::ScratchDir dir;
    const auto out = dir / "t.mp4";
    // The size given is the stored one, before the turn, so width stays 160 although a player
    // shows the result as 120×160. The range of 1 s at 30 fps yields the 30 frames counted below.
    transcode({.input = rotatedClip(),
               .output = out,
               .video = {.width = 160, .height = 120, .bitrate = 200000, .rotation = 90},
               .audio = AudioEncodeSettings{44100, 2, 96000},
               .start = 0.5,
               .end = 1.5},
              *Reporter::silent());
    const MediaFacts facts = probe(out);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_EQ(facts.video->width, 160);
    EXPECT_EQ(facts.video->rotation, 90);
    EXPECT_NEAR(facts.duration, 1.0, 0.08);
    EXPECT_EQ(countFrames(out), 30);

    const auto fromWebm = dir / "w.mp4";
    // No audio settings are given, so the result must have no sound even though the WebM input has
    // an Opus track.
    transcode({.input = webmClip(),
               .output = fromWebm,
               .video = {.width = 320, .height = 240, .bitrate = 200000}},
              *Reporter::silent());
    EXPECT_FALSE(probe(fromWebm).audio);
    EXPECT_EQ(countFrames(fromWebm), 30);
}

TEST(Transcode, Cancels) {
    test::ScratchDir dir;
    std::stop_source stop;
    // The callback holds stop by reference, so stop is declared first and outlives the reporter.
    // As the stop comes from a progress report, it arrives while the work is already under way.
    auto reporter =
        Reporter::make([&](auto, auto) { stop.request_stop(); }, RunContext{stop.get_token(), {}});
    EXPECT_THROW(transcode({.input = clip(),
                            .output = dir / "c.mp4",
                            .video = {.width = 320, .height = 240, .bitrate = 200000}},
                           *reporter),
                 Cancelled);
}

TEST(GifWriter, DelaysLoopBlockAndFrames) {
    test::ScratchDir dir;
    for (const GifLoop loop : {GifLoop::Forever, GifLoop::Once}) {
        const auto file = dir / (loop == GifLoop::Forever ? "loop.gif" : "once.gif");
        GifWriter gif(file, 64, 48, loop);
        // Uneven delays show that each frame keeps its own. At 15 fps a frame would need 6.67
        // hundredths; 7 + 6 + 7 = 20 is the exact time of three.
        for (const int delay : {7, 6, 7}) {
            QImage image(64, 48, QImage::Format_RGBA8888);
            // The delay also picks the hue, 280 or 240, so neighbouring frames differ while the
            // first and third are alike. All three must still be written.
            image.fill(QColor::fromHsv(delay * 40, 200, 255));
            gif.addFrame(image, delay);
        }
        gif.finish();
        EXPECT_EQ(gifDelays(file), (std::vector<int>{7, 6, 7}));
        // Looping is asked for by an application block with this name; a GIF without it plays
        // once.
        const bool hasLoop = test::readFile(file).find("NETSCAPE2.0") != std::string::npos;
        EXPECT_EQ(hasLoop, loop == GifLoop::Forever);
        EXPECT_EQ(countFrames(file), 3);
    }
}

// Small patches of strong colours on a picture of many soft ones each keep a palette
// entry of their own.
TEST(GifWriter, SmallStrongColoursKeepTheirOwnEntry) {
    test::ScratchDir dir;
    const auto file = dir / "patches.gif";
    QImage image(160, 120, QImage::Format_RGBA8888);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            // Red runs from 60 to 139 and green from 70 to 129, which already gives 4800 pairs,
            // far more than the 256 colours a GIF palette can hold.
            image.setPixelColor(x, y, QColor(60 + x / 2, 70 + y / 2, 90 + (x + y) / 4));
        }
    }
    const QColor strong[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255),
                             QColor(255, 0, 255), QColor(0, 255, 0)};
    // Each patch is 6×6, only 36 of 19200 pixels, so a palette chosen by pixel count alone could
    // easily pass it over. The patches start at x = 10, 40, 70, 100 and 130.
    for (int i = 0; i < 5; ++i) {
        for (int y = 10; y < 16; ++y) {
            for (int x = 10 + 30 * i; x < 16 + 30 * i; ++x) {
                image.setPixelColor(x, y, strong[i]);
            }
        }
    }
    GifWriter gif(file, 160, 120, GifLoop::Once);
    gif.addFrame(image, 10);
    gif.finish();
    const auto back = VideoDecoder(file, {}).next();
    ASSERT_TRUE(back);
    for (int i = 0; i < 5; ++i) {
        // Offset 3 lies inside the patch, away from its edges.
        const QColor got = back->image.pixelColor(13 + 30 * i, 13);
        SCOPED_TRACE(strong[i].name().toStdString() + " came back " + got.name().toStdString());
        // A patch merged into the soft colours would miss by far more than 8: their red, for
        // example, goes no higher than 139 against 255.
        EXPECT_LE(std::abs(got.red() - strong[i].red()), 8);
        EXPECT_LE(std::abs(got.green() - strong[i].green()), 8);
        EXPECT_LE(std::abs(got.blue() - strong[i].blue()), 8);
    }
}

} // namespace
} // namespace kestrova::media
