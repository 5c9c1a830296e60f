// The sound preview on the offscreen platform, where no audio device exists: the waveform
// still arrives and the player never takes the page down.
#include "ui/tools/AudioPreview.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

bool waitForPreview(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

void settleFor(int ms) {
    waitForPreview([] { return false; }, ms);
}

TEST(AudioPreview, ReadsFourHundredPeaksAndTheDuration) {
    AudioPreview preview;
    EXPECT_EQ(preview.time(), -1);
    QSignalSpy durations(&preview, &AudioPreview::durationChanged);
    preview.load(test::media::toneWav());
    EXPECT_TRUE(preview.peaks().empty());
    ASSERT_TRUE(waitForPreview([&] { return preview.duration() > 0; }));
    EXPECT_EQ(preview.peaks().size(), 400u);
    EXPECT_NEAR(preview.duration(), 1, 0.05);
    EXPECT_EQ(preview.error(), std::nullopt);
    ASSERT_EQ(durations.size(), 1);

    // The same file again changes nothing and reads nothing.
    QSignalSpy changes(&preview, &AudioPreview::changed);
    preview.load(test::media::toneWav());
    settleFor(200);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(preview.peaks().size(), 400u);

    // No file clears everything and reports the duration back to 0.
    preview.load(std::nullopt);
    EXPECT_TRUE(preview.peaks().empty());
    EXPECT_EQ(preview.duration(), 0);
    ASSERT_EQ(durations.size(), 2);
    EXPECT_EQ(durations.last().at(0).toDouble(), 0);
}

TEST(AudioPreview, OnlyTheNewestFileCounts) {
    test::ScratchDir folder;
    const fs::path broken = folder / "broken.mp3";
    test::writeFile(broken, "not a sound at all");

    AudioPreview preview;
    QElapsedTimer clock;
    clock.start();
    preview.load(broken);
    ASSERT_TRUE(waitForPreview([&] { return preview.error().has_value(); }));
    const int failing = int(clock.elapsed()); // how long a broken file takes to fail
    EXPECT_TRUE(preview.peaks().empty());
    EXPECT_EQ(preview.duration(), 0);
    EXPECT_TRUE(preview.error()->endsWith('.')) << preview.error()->toStdString();

    // A broken file replaced at once: its failure never shows, only the tone's peaks.
    const fs::path other = folder / "other.mp3";
    test::writeFile(other, "still not a sound");
    preview.load(other);
    EXPECT_EQ(preview.error(), std::nullopt);
    preview.load(test::media::clip());
    ASSERT_TRUE(waitForPreview([&] { return preview.duration() > 0; }));
    settleFor(2 * failing + 200); // long enough for the replaced read to have ended
    EXPECT_EQ(preview.error(), std::nullopt);
    EXPECT_NEAR(preview.duration(), 2, 0.1);

    // Emptied while a broken file is read: its failure never shows either.
    preview.load(other);
    preview.load(std::nullopt);
    settleFor(2 * failing + 200);
    EXPECT_EQ(preview.error(), std::nullopt);
    EXPECT_EQ(preview.duration(), 0);
}

TEST(AudioPreview, PlayingWithoutAnAudioDeviceKeepsWorking) {
    AudioPreview preview;
    preview.load(test::media::toneWav());
    ASSERT_TRUE(waitForPreview([&] { return preview.duration() > 0; }));
    // Without a device the player does not advance, but nothing fails.
    preview.play(0.2, 0.6);
    settleFor(300);
    preview.stop();
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(preview.peaks().size(), 400u);
}

TEST(AudioPreview, PausesOnlyWhenPlaybackCrossesTheEnd) {
    struct Case {
        double previous, now, end;
        bool pauses;
    };
    for (const Case& c : std::vector<Case>{{0.50, 0.55, 0.6, false},
                                           {0.55, 0.60, 0.6, true},
                                           {0.58, 0.71, 0.6, true},
                                           {0.30, 0.35, 0.1, false}, // end before the start
                                           {0.70, 0.75, 0.6, false}}) {
        SCOPED_TRACE(testing::Message() << c.previous << " → " << c.now << " end " << c.end);
        EXPECT_EQ(AudioPreview::crossesEnd(c.previous, c.now, c.end), c.pauses);
    }
}

TEST(AudioPreview, GoingAwayWhileReadingIsSafe) {
    auto preview = std::make_unique<AudioPreview>();
    preview->load(test::media::clip());
    preview.reset(); // the read is stopped and joined; its result is dropped
    settleFor(100);
}

} // namespace
} // namespace kestrova::ui::tools
