/*
 * Checks that ClipFrames gives the right picture for a time, whatever the order of the times
 * asked, and that it limits size, applies rotation and refuses files without a picture. A clip
 * whose brightness encodes the frame number lets a returned image be traced back to its frame.
 */
#include "media/video/ClipFrames.h"

#include "MediaFixtures.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

// 3 s at 16 fps, lossless, each frame's grey level telling its number.
std::filesystem::path numberedClip() {
    // The 48 frames run from luma 16 to 16 + 47 * 4 = 204, inside the video range of 16 … 235, so
    // no two share a level.
    return test::fixture("numbered-16fps.mp4",
                         {"-f", "lavfi", "-i",
                          "nullsrc=s=64x48:r=16:d=3,geq=lum='16+N*4':cb=128:cr=128", "-c:v",
                          "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
}

int frameNumber(const QImage& image) {
    const double grey = qGreen(image.pixel(image.width() / 2, image.height() / 2));
    // Turning video range into full range stretches each step of 4 to 4 * 255 / 219, about 4.66.
    // Frame 32 has a grey near 149, and 149 / 4.66 rounds to 32.
    return int(std::lround(grey / (4 * 255.0 / 219)));
}

TEST(ClipFrames, AnswersForwardAndRestartsOnlyWhenAskedForAnEarlierTime) {
    ClipFrames clip(numberedClip(), 1920);
    EXPECT_NEAR(clip.duration(), 3, 0.01);
    struct Case {
        double t;
        int frame;
    };
    // Frame n starts at n / 16 s. 0.0621 falls just short of 0.0625 and still counts as frame 1,
    // so a rounded time doesn't show the frame before. 1.9995 after 2.0 likewise stays on 32, 0.5
    // goes back, and 10 lies past the end and gives the last frame, 47, each time.
    for (const Case& c : {Case{0, 0}, Case{0.0621, 1}, Case{0.0625, 1}, Case{0.1, 1}, Case{2.0, 32},
                          Case{1.9995, 32}, Case{0.5, 8}, Case{10, 47}, Case{10, 47}, Case{0, 0}}) {
        SCOPED_TRACE(c.t);
        const QImage image = clip.image(c.t);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(frameNumber(image), c.frame);
    }
}

TEST(ClipFrames, PicturesAreUprightAndNoLargerThanTheLimit) {
    const auto big = test::fixture("clipframes-640x360.mp4",
                                   {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=1",
                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    EXPECT_EQ(ClipFrames(big, 160).image(0).size(), QSize(160, 90));
    // A limit above the clip's own size doesn't enlarge it.
    EXPECT_EQ(ClipFrames(big, 1920).image(0).size(), QSize(640, 360));
    EXPECT_EQ(ClipFrames(test::media::rotatedClip(), 1920).image(0).size(), QSize(240, 320));
}

TEST(ClipFrames, SoundOnlyFileIsRefusedByName) {
    const auto sound = test::fixture("clipframes-tone.m4a",
                                     test::media::join({test::media::sound(1), test::media::kAac}));
    try {
        ClipFrames clip(sound, 1920);
        FAIL() << "opened a file without picture";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "clipframes-tone.m4a has no picture to use for a scene.");
    }
}

} // namespace
} // namespace kestrova
