/*
 * Checks burned-in captions in two ways. Videos built at test time go through the export and burn
 * calls and are read back with ffmpeg and ffprobe, while the last test composes frames in memory
 * and encodes nothing. Pixels are compared through frameAt and difference, stream facts through
 * probed. The tests call captions::registerBundled before anything is drawn. Comparisons of
 * encoded results carry tolerances, since encoding alters pixels, but composed frames must be
 * equal to the bit.
 */
#include "pipelines/CaptionBurn.h"

#include "captions/CaptionFont.h"
#include "core/Process.h"
#include "media/MediaProbe.h"

#include "SpeechVideo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <mutex>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::run;
using test::speechVideo;

// Seeks on the input side (-ss ahead of -i), then writes a single frame to `png`, replacing an
// earlier file of that name. The conversion to RGB32 gives both sides of a comparison the same
// pixel format.
QImage frameAt(const fs::path& video, double t, const fs::path& png) {
    run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-ss", std::to_string(t), "-i",
         video.string(), "-frames:v", "1", png.string()});
    return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference of the colour channels over the rows [top, bottom).
double difference(const QImage& a, const QImage& b, int top, int bottom) {
    double sum = 0;
    int64_t count = 0;
    // Both images are read at the same coordinates, with the width taken from `a`, so they must be
    // equal in size and `bottom` must not pass their height.
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            // Three channels a pixel: a single pixel that is off by 30 in red alone gives 30 / 3 =
            // 10.
            count += 3;
        }
    }
    // An empty row range gives 0 instead of a division by zero.
    return count ? sum / double(count) : 0;
}

TEST(CaptionBurn, BurnsCaptionsIntoThePictureOnlyAndKeepsTimingAndSound) {
    captions::registerBundled();
    const test::ScratchDir scratch;
    const fs::path video = speechVideo(scratch.path());
    std::vector<std::string> statuses;
    std::mutex lock;
    const auto reporter =
        Reporter::make([&](std::optional<double>, std::optional<std::string> text) {
            if (text) {
                // Keeps the list whole should statuses arrive from more than one thread.
                const std::lock_guard guard(lock);
                statuses.push_back(*text);
            }
        });
    const std::vector<Cue> cues{Cue(
        0.2, 2.0, {Word("Captions", 0.2, 0.8), Word("make", 0.8, 1.1), Word("videos", 1.1, 2.0)})};
    const auto files = pipelines::exportSubtitles(video, cues,
                                                  {.files = {pipelines::SubtitleFile::srt},
                                                   .isBurned = true,
                                                   .look = captions::CaptionLook()},
                                                  *reporter);
    // The burned video comes ahead of the side file. The count is asserted, not just expected,
    // because the next lines index into the result.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "talk captioned.mp4");
    EXPECT_EQ(files[1].filename(), "talk.srt");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Burning in captions…"), statuses.end());
    // Burning with the default look must not start the key word step, so its status may not
    // appear.
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Finding key words…"), statuses.end());

    const media::MediaFacts source = media::probe(video);
    const media::MediaFacts burned = media::probe(files[0]);
    EXPECT_NEAR(burned.duration, source.duration, 0.1);
    ASSERT_TRUE(burned.audio);
    ASSERT_TRUE(burned.video);
    EXPECT_EQ(burned.video->width, 320);

    // One second lies inside the cue (0.2 to 2.0), while "make" is the spoken word.
    const QImage before = frameAt(video, 1.0, scratch / "before.png");
    const QImage after = frameAt(files[0], 1.0, scratch / "after.png");
    ASSERT_EQ(before.size(), after.size());
    // The default look centres its captions 17 % of the height above the bottom edge.
    const int centre = int(240 * (1 - 0.17));
    // The centre is int(199.2) = 199, so the caption area covers rows 163 to 234. The area above
    // ends at row 152, which leaves ten rows between them for text that reaches slightly past the
    // band.
    const int band = 36;
    const double captionArea =
        difference(before, after, centre - band, std::min(240, centre + band));
    const double above = difference(before, after, 0, centre - band - 10);
    // Caption text moves the mean far more than encoding again does; the limits of 3 instead of 0
    // leave room for the encoder's loss.
    EXPECT_GT(captionArea, 10);
    EXPECT_LT(above, 3);
    // Where no page is on screen the picture is untouched.
    ASSERT_GT(source.duration, 2.7);
    // At 2.6 s the only cue has been over for 0.6 s, and the assertion above makes sure the source
    // still has a picture there.
    const double late = difference(frameAt(video, 2.6, scratch / "b2.png"),
                                   frameAt(files[0], 2.6, scratch / "a2.png"), 0, 240);
    EXPECT_LT(late, 3);
}

// ffprobe's value of `entry` ("stream=codec_name", "format=duration" …) for `stream` ("a:0",
// "v:0"; empty for the format).
std::string probed(const fs::path& file, const std::string& stream, const std::string& entry) {
    std::string text;
    Process::Options options;
    // Lines are joined without a separator, so a call should ask for one value only. Without
    // output the text stays empty, and std::stod in the callers then throws, which fails the test.
    options.onStdout = [&](const std::string& line) { text += line; };
    std::vector<std::string> args{"ffprobe", "-v", "error"};
    if (!stream.empty()) {
        args.insert(args.end(), {"-select_streams", stream});
    }
    args.insert(args.end(), {"-show_entries", entry, "-of", "csv=p=0", file.string()});
    Process::run(args, options);
    return text;
}

// A burn changes only the picture: the sound's packets are copied and the length kept, and
// sound MP4 can't carry is encoded at a high rate, still without a frame more.
TEST(CaptionBurn, CopiesTheSoundAndKeepsTheLength) {
    captions::registerBundled();
    const test::ScratchDir scratch;
    const fs::path wav = scratch / "speech.wav";
    run({"espeak-ng", "-w", wav.string(), "Captions make every video easier to follow."});
    const std::vector<Cue> cues{Cue(0.2, 1.0, {Word("Captions", 0.2, 1.0)})};
    const struct {
        std::string name;
        std::vector<std::string> sound;
        std::string codec; // of the result's sound
    } cases[] = {
        {"aac.mp4", {"-c:a", "aac", "-b:a", "96k"}, "aac"},
        {"pcm.mov", {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"}, "aac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path video = scratch / c.name;
        // The test picture has no end of its own; -shortest stops the video where the speech does.
        std::vector<std::string> args{"ffmpeg",    "-nostdin",   "-y",
                                      "-loglevel", "error",      "-f",
                                      "lavfi",     "-i",         "testsrc=size=160x120:rate=25",
                                      "-i",        wav.string(), "-shortest",
                                      "-c:v",      "libx264",    "-preset",
                                      "ultrafast", "-pix_fmt",   "yuv420p"};
        // ffmpeg applies options to the output file named after them, so the sound options must go
        // in before the path.
        args.insert(args.end(), c.sound.begin(), c.sound.end());
        args.push_back(video.string());
        run(args);
        // The result goes to a folder inside the scratch one, away from the source and from other
        // tests' files.
        const auto reporter =
            Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(scratch / "out"));
        const fs::path burned = pipelines::burnCaptions(video, cues, captions::CaptionLook(),
                                                        std::nullopt, "captioned", *reporter);
        EXPECT_EQ(probed(burned, "a:0", "stream=codec_name"), c.codec);
        // The source's own codec decides what is expected: AAC must keep its bit rate to within
        // 1000 bit/s, as copied packets do, while PCM becomes AAC at 180 kbit/s or more.
        if (c.codec == probed(video, "a:0", "stream=codec_name")) {
            // Packets cut at the picture's end change the average a little.
            EXPECT_NEAR(std::stod(probed(burned, "a:0", "stream=bit_rate")),
                        std::stod(probed(video, "a:0", "stream=bit_rate")), 1000);
        } else {
            EXPECT_GE(std::stod(probed(burned, "a:0", "stream=bit_rate")), 180'000);
        }
        EXPECT_EQ(probed(burned, "v:0", "stream=nb_frames"),
                  probed(video, "v:0", "stream=nb_frames"));
        // A frame at 25 per second lasts 0.04 s, so a tolerance of 0.03 s would not let a whole
        // extra frame through.
        EXPECT_NEAR(std::stod(probed(burned, "", "format=duration")),
                    std::stod(probed(video, "", "format=duration")), 0.03);
    }
}

// A picture reused from the cache must be the one drawing that frame anew would give, as
// the spoken word moves, a page pops in, pages change and the screen empties.
TEST(CaptionBurn, ReusedCaptionPicturesMatchFreshlyDrawnOnes) {
    captions::registerBundled();
    const std::vector<Cue> cues{
        Cue(0.2, 1.4, {Word("Every", 0.2, 0.5), Word("word", 0.5, 0.9), Word("counts", 0.9, 1.4)}),
        Cue(1.6, 2.4, {Word("Next", 1.6, 2.0), Word("page", 2.0, 2.4)})};
    QImage picture(320, 180, QImage::Format_ARGB32_Premultiplied);
    // The background is one flat colour and the same for each frame, so a change between frames
    // can only come from the captions.
    picture.fill(QColor(30, 90, 160));
    const QSize size = picture.size();
    for (const auto style : {captions::CaptionStyle::Highlight, captions::CaptionStyle::Karaoke}) {
        captions::CaptionLook look;
        look.style = style;
        const pipelines::CaptionCompositionOverlay overlay(
            std::make_shared<const captions::CaptionOverlay>(cues, look, 3.0));
        // Lives through all the frames of one style, since a cache made anew for each frame would
        // have nothing to reuse. The next style starts with an empty one.
        VideoComposer::OverlayCache cache;
        int changes = 0;
        QImage previous;
        // Steps of 1/30 s from 0 to 3.0 s take in the gap between the cues (1.4 to 1.6) and the
        // empty screen after 2.4.
        for (int k = 0; k <= 90; ++k) {
            const double t = k / 30.0;
            const QImage fresh = VideoComposer::composeFrame(picture, t, size, {}, &overlay);
            const QImage reused =
                VideoComposer::composeFrame(picture, t, size, {}, &overlay, &cache);
            ASSERT_EQ(reused, fresh) << "style " << captions::rawValue(style) << " at " << t;
            // `previous` starts as a null image, so the first frame counts as a change; more than
            // 5 therefore needs at least five real ones later.
            changes += fresh != previous ? 1 : 0;
            previous = fresh;
        }
        // The captions must really change over the clip for the comparison to mean anything.
        EXPECT_GT(changes, 5);
    }
}

} // namespace
} // namespace kestrova
