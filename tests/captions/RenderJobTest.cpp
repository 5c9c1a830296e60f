/*
 * Pins down the values a render job has when only size, duration and theme are given, and the
 * fixed labels and themes that jobs are built from. Labels must survive a round trip through their
 * lookup, and themes are checked by position as well as by name.
 */
#include "captions/RenderJob.h"

#include <gtest/gtest.h>

namespace kestrova::captions {
namespace {

TEST(RenderJob, DefaultsOfAJobWithSizeDurationAndTheme) {
    const RenderJob job{.size = frameSize(VideoAspect::Vertical),
                        .duration = 5,
                        .theme = VideoTheme::all().front()};
    EXPECT_EQ(job.fps, 30);
    EXPECT_TRUE(job.images.empty());
    EXPECT_TRUE(job.cover.isNull());
    EXPECT_FALSE(job.title);
    EXPECT_FALSE(job.envelope);
    EXPECT_EQ(job.waveStyle, WaveStyle::Bars);
    EXPECT_TRUE(job.cues.empty());
    // The default look comes from vertical(), not from a plain CaptionLook, so captions start in
    // the middle position.
    EXPECT_EQ(job.look, CaptionLook::vertical(CaptionStyle::Highlight));
    EXPECT_FALSE(job.hook);
    EXPECT_TRUE(job.scenes.empty());
    EXPECT_FALSE(job.overlay);
}

TEST(RenderJob, LabelsNameExactlyOneCase) {
    // The whole label is the key: the bare ratio 9:16 or a lower-case bars finds nothing.
    EXPECT_EQ(aspectNamed("1:1 (Feed)"), VideoAspect::Square);
    EXPECT_EQ(aspectNamed("9:16"), std::nullopt);
    EXPECT_EQ(waveStyleNamed("bars"), std::nullopt);
    for (const VideoAspect aspect : allAspects()) {
        EXPECT_EQ(aspectNamed(rawValue(aspect)), aspect);
    }
    for (const WaveStyle style : allWaveStyles()) {
        EXPECT_EQ(waveStyleNamed(rawValue(style)), style);
    }
    EXPECT_EQ(rawValue(WaveStyle::Circle), "Circle around the cover");
    EXPECT_EQ(frameSize(*aspectNamed("16:9 (YouTube)")), QSizeF(1920, 1080));
    EXPECT_EQ(frameSize(*aspectNamed("9:16 (Reels, Shorts, TikTok)")), QSizeF(1080, 1920));
}

TEST(RenderJob, SixThemesInOrder) {
    std::vector<std::string> names;
    for (const VideoTheme& theme : VideoTheme::all()) {
        names.push_back(theme.id);
        EXPECT_EQ(theme.colors.size(), 2u);
    }
    // Order matters because themes are also picked by index, as below, where 5 is Mono and 2 is
    // Midnight.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Sunset", "Ocean", "Midnight", "Forest", "Candy", "Mono"}));
    // QColor keeps 16 bits per channel and compares them exactly: 0.13 is stored as 8520, whereas
    // the nearest 8-bit grey, 33, would be 8481 and not equal.
    EXPECT_EQ(VideoTheme::all()[5].colors[0], QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    EXPECT_EQ(VideoTheme::all()[2].accent, QColor::fromRgbF(1.0f, 0.85f, 0.2f));
}

} // namespace
} // namespace kestrova::captions
