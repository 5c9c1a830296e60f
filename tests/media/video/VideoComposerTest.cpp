#include "media/video/VideoComposer.h"

#include "../MediaFixtures.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <stop_token>

namespace kestrova::VideoComposer {
namespace {

namespace fs = std::filesystem;
namespace fx = test::media;

// 2 s at 30 fps whose brightness tells the time (luma 16 + 100 × t), with a steady tone.
fs::path rampClip() {
    return test::fixture("ramp.mp4",
                         fx::join({{"-f", "lavfi", "-i",
                                    "nullsrc=s=320x240:r=30:d=2,geq=lum='16+100*T':cb=128:cr=128"},
                                   fx::sound(),
                                   fx::kH264,
                                   fx::kAac,
                                   {"-shortest"}}));
}

// Stored 320×240 with the left half white and shown a quarter turn round: upright, one of
// its halves (top or bottom) is white.
fs::path portraitClip() {
    const fs::path stored = test::fixture(
        "portrait-stored.mp4",
        fx::join({{"-f", "lavfi", "-i",
                   "color=black:s=320x240:r=30:d=1,drawbox=x=0:y=0:w=160:h=240:color=white:t=fill"},
                  fx::kH264}));
    return test::fixture("portrait-turned.mp4",
                         {"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// Grey levels as the ffmpeg program writes them: studio-range luma stretched to 0…255.
double grey(double t) {
    return 100 * t * 255 / 219;
}

// 1 s of a 660 Hz tone as AAC, which MPEG-4 carries as it is.
fs::path toneM4a() {
    return test::fixture("tone660.m4a",
                         {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=1",
                          "-c:a", "aac", "-b:a", "96k", "-ac", "2"});
}

// The mean luma of each frame, and of its top and bottom halves.
struct FrameLuma {
    double mean = 0;
    double top = 0;
    double bottom = 0;
};

std::vector<FrameLuma> frameLumas(const fs::path& video) {
    std::vector<FrameLuma> frames;
    for (const auto& thumbnail : test::media::greyThumbnails(video)) {
        FrameLuma luma;
        for (size_t i = 0; i < 64; ++i) {
            const double v = thumbnail[i];
            luma.mean += v / 64;
            (i < 32 ? luma.top : luma.bottom) += v / 32;
        }
        frames.push_back(luma);
    }
    return frames;
}

// RMS of the first channel over [from, to) seconds.
double rms(const std::vector<std::vector<float>>& sound, int rate, double from, double to) {
    const auto a = static_cast<size_t>(from * rate);
    const auto b = std::min(sound[0].size(), static_cast<size_t>(to * rate));
    double sum = 0;
    for (size_t i = a; i < b; ++i) {
        sum += double(sound[0][i]) * sound[0][i];
    }
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

TEST(FrameDurationOfFiles, ReadsTheFirstVideoTrack) {
    EXPECT_EQ(frameDuration(fx::ntscClip(), {}), (MediaTime{1001, 30000}));
    EXPECT_EQ(frameDuration(fx::clip(), {}), (MediaTime{1, 30}));
    EXPECT_EQ(frameDuration(fx::toneWav(), {}), (MediaTime{1, 30})); // no video: no error
}

TEST(KeepRanges, JoinsFrameSnappedPiecesInOrderWithDipsOnlyAtInnerJoins) {
    test::ToolRun run;
    const fs::path source = rampClip();
    const auto before = fs::last_write_time(source);
    const fs::path result =
        keepRanges(source, {{1.2, 1.7}, {0.21, 0.7}, {1.9, 1.92}}, "edited", *run.reporter);
    EXPECT_EQ(result.filename(), "ramp edited.mp4");
    EXPECT_EQ(run.files(), 1u);
    EXPECT_EQ(fs::last_write_time(source), before);

    const auto facts = media::probe(result);
    ASSERT_TRUE(facts.video);
    EXPECT_EQ(facts.video->width, 320);
    EXPECT_NEAR(facts.duration, 1.0, 0.05);
    // 0.5 s at frames 36…51, then 0.5 s at frames 6…21; the 0.02 s piece is dropped.
    const auto frames = frameLumas(result);
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_NEAR(frames[0].mean, grey(1.2), 3);
    EXPECT_NEAR(frames[14].mean, grey(1.2 + 14 / 30.0), 3);
    EXPECT_NEAR(frames[15].mean, grey(0.2), 3);
    EXPECT_NEAR(frames[29].mean, grey(0.2 + 14 / 30.0), 3);

    media::AudioReader reader(result, {.sampleRate = 44100, .channels = 1});
    const auto sound = reader.readAll();
    const double steady = rms(sound, 44100, 0.2, 0.4);
    EXPECT_GT(steady, 0.05);
    EXPECT_LT(rms(sound, 44100, 0.497, 0.503), 0.25 * steady); // the inner join
    EXPECT_GT(rms(sound, 44100, 0.0, 0.005), 0.7 * steady);    // start not faded
    EXPECT_GT(rms(sound, 44100, 0.99, 0.995), 0.7 * steady);   // end not faded
}

TEST(KeepRanges, PortraitRecordingComesOutUpright) {
    test::ToolRun run;
    const fs::path result = keepRanges(portraitClip(), {{0, 0.5}}, "edited", *run.reporter);
    const auto facts = media::probe(result);
    ASSERT_TRUE(facts.video);
    EXPECT_EQ(facts.video->width, 240);
    EXPECT_EQ(facts.video->height, 320);
    EXPECT_EQ(facts.video->rotation, 0);
    EXPECT_FALSE(facts.audio); // a source without sound gives picture only
    // The same halves as a player that turns the source shows.
    const FrameLuma shown = frameLumas(portraitClip()).at(0);
    ASSERT_GT(std::fabs(shown.top - shown.bottom), 150);
    const auto frames = frameLumas(result);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_NEAR(frames[0].top, shown.top, 20);
    EXPECT_NEAR(frames[0].bottom, shown.bottom, 20);
}

TEST(KeepRanges, RefusesNothingToKeepAndFilesWithoutPicture) {
    test::ToolRun run;
    try {
        keepRanges(fx::clip(), {{1, 1.03}, {3, 4}}, "edited", *run.reporter);
        FAIL() << "kept nothing";
    } catch (const KestrovaError& error) {
        EXPECT_FALSE(error.message().empty());
    }
    try {
        keepRanges(fx::toneWav(), {{0, 1}}, "edited", *run.reporter);
        FAIL() << "no picture";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "No video track.");
    }
    EXPECT_EQ(run.files(), 0u);
}

TEST(KeepRanges, CancelLeavesNothing) {
    test::ToolRun run;
    run.cancelOnProgress = true;
    EXPECT_THROW(keepRanges(fx::clip(), {{0, 1}, {1.5, 2}}, "edited", *run.reporter), Cancelled);
    EXPECT_EQ(run.files(), 0u);
}

TEST(ReplaceAudio, VolumeZeroCopiesThePictureUnderTheNewSound) {
    test::ToolRun run;
    const fs::path result = replaceAudio(fx::clip(), toneM4a(), 0, "es dub", *run.reporter);
    EXPECT_EQ(result.filename(), "clip es dub.mp4");
    const auto facts = media::probe(result);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_NEAR(facts.duration, 2.0, 0.1);
    EXPECT_EQ(frameLumas(result).size(), 60u);
    media::AudioReader reader(result, {.sampleRate = 44100, .channels = 1});
    const auto sound = reader.readAll();
    EXPECT_GT(rms(sound, 44100, 0.2, 0.8), 0.05);
    EXPECT_LT(rms(sound, 44100, 1.2, 1.8), 0.002); // the original is gone
    EXPECT_EQ(run.files(), 1u);
}

TEST(ReplaceAudio, FailedCopyFallsBackToAMix) {
    // MPEG-4 cannot carry the WAV's PCM as it is: the copy fails and the re-encode runs.
    test::ToolRun run;
    const fs::path result = replaceAudio(fx::clip(), fx::toneWav(), 0.001f, "dub", *run.reporter);
    EXPECT_EQ(result.filename(), "clip dub.mp4");
    EXPECT_EQ(run.files(), 1u);
    media::AudioReader reader(result, {.sampleRate = 44100, .channels = 1});
    const auto sound = reader.readAll();
    EXPECT_GT(rms(sound, 44100, 0.2, 0.8), 0.05);
    EXPECT_LT(rms(sound, 44100, 1.2, 1.8), 0.002);
}

TEST(ReplaceAudio, MixKeepsTheOriginalAtItsVolume) {
    test::ToolRun run;
    const fs::path result = replaceAudio(fx::clip(), toneM4a(), 0.12f, "mixed", *run.reporter);
    EXPECT_EQ(result.extension(), ".mp4");
    EXPECT_EQ(frameLumas(result).size(), 60u);
    media::AudioReader original(fx::clip(), {.sampleRate = 44100, .channels = 1});
    media::AudioReader mixed(result, {.sampleRate = 44100, .channels = 1});
    const auto before = original.readAll();
    const auto after = mixed.readAll();
    // After the 1 s tone ends only the original is left, at 12 %.
    EXPECT_NEAR(rms(after, 44100, 1.2, 1.8), 0.12 * rms(before, 44100, 1.2, 1.8), 0.002);
    EXPECT_GT(rms(after, 44100, 0.2, 0.8), 0.05);
}

TEST(ReplaceAudio, PortraitRecordingStaysUprightOnBothPaths) {
    for (const float volume : {0.0f, 0.5f}) {
        SCOPED_TRACE(volume);
        test::ToolRun run;
        const auto facts =
            media::probe(replaceAudio(fx::rotatedClip(), toneM4a(), volume, "dub", *run.reporter));
        ASSERT_TRUE(facts.video);
        EXPECT_EQ(facts.video->displayWidth, 240);
        EXPECT_EQ(facts.video->displayHeight, 320);
    }
}

TEST(ReplaceAudio, RefusesASoundFileWithoutSound) {
    for (const float volume : {0.0f, 0.5f}) {
        test::ToolRun run;
        try {
            replaceAudio(fx::clip(), fx::silentClip(), volume, "dub", *run.reporter);
            FAIL() << "a silent video passed as success";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "No sound to add.");
        }
        EXPECT_EQ(run.files(), 0u);
    }
}

TEST(ReplaceAudio, CancelDuringTheCopyOrTheMixLeavesNothing) {
    // Volume 0 cancels the copy of the picture, which must not fall back to a mix.
    for (const float volume : {0.0f, 0.5f}) {
        SCOPED_TRACE(volume);
        test::ToolRun run;
        run.cancelOnProgress = true;
        EXPECT_THROW(replaceAudio(fx::clip(), toneM4a(), volume, "mixed", *run.reporter),
                     Cancelled);
        EXPECT_EQ(run.files(), 0u);
    }
}

// Draws a white band over the upper half.
class TopBand : public CompositionOverlay {
public:
    bool hasContent() const override { return true; }
    bool hasPage(double) const override { return true; }
    bool showsProgressBar() const override { return false; }
    bool hasHook() const override { return false; }
    double zoom(double) const override { return 1; }
    void draw(QPainter& painter, double, QSizeF size) const override {
        painter.fillRect(QRectF(0, 0, size.width(), size.height() / 2), Qt::white);
    }
};

TEST(Composition, DrawsTheOverlayOnEveryUprightFrame) {
    test::ToolRun run;
    const Composition made = composition(portraitClip(), std::nullopt, std::make_shared<TopBand>(),
                                         {}, run.reporter->context());
    EXPECT_EQ(made.size, QSize(240, 320));
    const fs::path result = exportComposition(made, "captioned", 1.25, *run.reporter);
    EXPECT_EQ(result.filename(), "portrait-turned captioned.mp4");
    const FrameLuma shown = frameLumas(portraitClip()).at(0);
    ASSERT_LT(shown.top, 60); // players show this recording dark at the top
    const auto frames = frameLumas(result);
    ASSERT_EQ(frames.size(), 30u);
    for (const FrameLuma& frame : frames) {
        EXPECT_GT(frame.top, 200);                   // the overlay's band
        EXPECT_NEAR(frame.bottom, shown.bottom, 20); // the picture, upright
    }
}

} // namespace
} // namespace kestrova::VideoComposer
