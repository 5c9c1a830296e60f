/*
 * Loads files into a video preview, alone or under its range editor, and checks that what shows
 * belongs to the newest file asked for. Reads run outside the calling thread, so a test loads a
 * file and then pumps the event loop until facts, an error or a picture arrive. Fake readers hold
 * back one file name and fail on another, which lets a test choose the order in which reads end.
 * Playback and pictures are tested with real clips and a visible player view. A test that starts
 * the held read releases it before it ends.
 */
#include "ui/tools/VideoPreview.h"
#include "../../media/MediaFixtures.h"
#include "core/KestrovaError.h"
#include "ui/kit/PlayerView.h"
#include "ui/tools/VideoRangeEditor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Returns as soon as `done` holds, or its last answer after the time limit. Results reach the
// preview only while this loop processes events, so a plain sleep would not do in its place.
template <typename Predicate> bool waitFor(Predicate done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Lets results already on their way arrive.
void settle() {
    // The condition never holds, so the loop runs its full 200 ms; the result is of no interest.
    waitFor([] { return false; }, 200);
}

// Readers whose facts are the file name's length in seconds; "a.mp4" waits for release(),
// "bad.mp4" fails. Counts the reads.
struct FakeReaders {
    // Guards `isOpen`, which the test sets while a reader waits on it. The two counters are atomic
    // because reader threads raise them while the test reads them.
    std::mutex lock;
    std::condition_variable opened;
    // Stays true once released, so a later read of "a.mp4" passes straight through.
    bool isOpen = false;
    // Raised when a read begins, so failed and held reads count too. `finished` is raised only by
    // reads that return facts.
    std::atomic<int> reads = 0;
    std::atomic<int> finished = 0;

    // The flag is set under the lock, so a reader that has just checked it and is about to wait
    // can't miss the wake-up.
    void release() {
        std::lock_guard guard(lock);
        isOpen = true;
        opened.notify_all();
    }

    // The first function reads the facts and the second the thumbnails. The first keeps a pointer
    // to this object, so the object has to outlive the reads; the tests declare it before the
    // preview for that reason.
    VideoPreview::Readers readers() {
        return {[this](const fs::path& file, const RunContext&) {
                    ++reads;
                    if (file == "a.mp4") {
                        std::unique_lock guard(lock);
                        // The condition covers a wake-up without cause as well as a release that
                        // came before the read.
                        opened.wait(guard, [&] { return isOpen; });
                    }
                    if (file == "bad.mp4") {
                        throw KestrovaError("“bad.mp4” has no video that Kestrova can read.");
                    }
                    VideoEngine::VideoInfo info;
                    // "second.mp4" has 10 characters and so lasts 10 seconds, "a.mp4" lasts 5. The
                    // duration alone tells which file's facts are showing.
                    info.duration = double(file.string().size());
                    info.rotation = file == "turned.mp4" ? 90 : 0;
                    ++finished;
                    return info;
                },
                [](const fs::path& file, int count, double height) {
                    // "a.mp4" gets one thumbnail whatever the count asked for, so thumbnails from
                    // the wrong file show up in the number as well.
                    return std::vector<QImage>(
                        file == "a.mp4" ? 1 : size_t(count),
                        QImage(int(height), int(height), QImage::Format_ARGB32));
                }};
    }
};

TEST(VideoPreview, OnlyTheNewestFileShowsWhateverOrderItsReadsEndIn) {
    FakeReaders fake;
    VideoPreview preview(fake.readers());
    // This read is held while the second one runs through. When it ends at last it brings 5
    // seconds and would bring one thumbnail, and neither may replace the 10 seconds and 14
    // thumbnails already there.
    preview.load(fs::path("a.mp4"));
    preview.load(fs::path("second.mp4"));
    ASSERT_TRUE(waitFor([&] { return preview.thumbs().size() == 14; }));
    EXPECT_EQ(preview.info()->duration, 10);
    fake.release();
    // The counter rises on the reader's side before the result is handed over. The `settle` after
    // it gives a late result time to arrive and do harm.
    ASSERT_TRUE(waitFor([&] { return fake.finished == 2; }));
    settle();
    EXPECT_EQ(preview.info()->duration, 10) << "the older read is dropped";
    EXPECT_EQ(preview.thumbs().size(), 14u);
}

TEST(VideoPreview, FailureShowsTheSentenceAndTheSameFileIsNotReadAgain) {
    FakeReaders fake;
    VideoPreview preview(fake.readers());
    preview.load(fs::path("bad.mp4"));
    ASSERT_TRUE(waitFor([&] { return preview.error().has_value(); }));
    EXPECT_EQ(*preview.error(), QString("“bad.mp4” has no video that Kestrova can read."));
    EXPECT_FALSE(preview.info());
    // Loading the file that just failed must neither clear the error nor start a read. Both are
    // checked at once, without processing events.
    preview.load(fs::path("bad.mp4"));
    EXPECT_EQ(preview.error()->isEmpty(), false);
    EXPECT_EQ(fake.reads, 1);

    preview.load(fs::path("ok.mp4"));
    // The old error has to be gone when `load` returns, before the new facts are in.
    EXPECT_FALSE(preview.error()) << "a new file starts from reading";
    ASSERT_TRUE(waitFor([&] { return preview.info().has_value(); }));
    // No file at all clears facts, thumbnails, error and time within the call, so nothing is
    // waited for.
    preview.load(std::nullopt);
    EXPECT_FALSE(preview.info());
    EXPECT_TRUE(preview.thumbs().empty());
    EXPECT_FALSE(preview.error());
    EXPECT_EQ(preview.time(), 0);
    fake.release();
}

TEST(VideoPreview, PlayingASelectionPausesAtItsEndAlsoWhenPlayedAgain) {
    VideoPreview preview;
    preview.load(test::media::clip());
    ASSERT_TRUE(waitFor([&] { return preview.info().has_value(); }));
    QMediaPlayer& player = *preview.player();
    PlayerView view; // the player's clock runs while its pictures go somewhere
    view.setPlayer(&player);
    view.show();
    // The state alone isn't enough: the player may be paused already, before playing starts or
    // after a seek. Only together with the time does it prove that the end was reached.
    const auto pausedAfter = [&](double seconds) {
        return waitFor([&] {
            return player.playbackState() == QMediaPlayer::PausedState && preview.time() >= seconds;
        });
    };
    preview.play(0.2, 0.6);
    ASSERT_TRUE(pausedAfter(0.6)) << player.errorString().toStdString() << " state "
                                  << int(player.playbackState()) << " time " << preview.time();
    // The position may run a little past 0.6 before the pause takes hold. The limit of 1.2 allows
    // for that but still fails if the clip of about two seconds plays to its end.
    EXPECT_LT(preview.time(), 1.2);

    // Played with the player's own controls from before the end, it stops there again.
    preview.seek(0.1);
    player.play();
    ASSERT_TRUE(pausedAfter(0.6));
    EXPECT_LT(preview.time(), 1.2);
}

// The loading line and the error line are as tall as they are, not as tall as the player;
// the player turns the picture as the file's facts say.
TEST(VideoRangeEditor, ShowsOneStateAtItsOwnHeight) {
    FakeReaders fake;
    VideoPreview preview(fake.readers());
    VideoRangeEditor editor(preview, std::nullopt, Qt::red);
    editor.resize(700, 500);
    editor.show();
    auto* player = editor.findChild<PlayerView*>();
    ASSERT_NE(player, nullptr);

    preview.load(fs::path("a.mp4")); // reads until released
    // The read can't end yet, so this only gives the editor time to lay out its loading state.
    settle();
    EXPECT_FALSE(player->isVisible());
    // One line of text stays well under 80 pixels and the player needs over 200, so the two limits
    // tell the states apart without fixing an exact height.
    EXPECT_LT(editor.sizeHint().height(), 80);

    preview.load(fs::path("bad.mp4"));
    ASSERT_TRUE(waitFor([&] { return preview.error().has_value(); }));
    EXPECT_LT(editor.sizeHint().height(), 80);

    preview.load(fs::path("turned.mp4"));
    ASSERT_TRUE(waitFor([&] { return preview.info().has_value(); }));
    EXPECT_TRUE(player->isVisible());
    EXPECT_GT(editor.sizeHint().height(), 200);
    EXPECT_EQ(player->rotation(), 90);
    preview.load(fs::path("ok.mp4"));
    // This wait relies on `load` having dropped the facts of "turned.mp4". If they were still
    // held, it would end at once and the old rotation of 90 would be found.
    ASSERT_TRUE(waitFor([&] { return preview.info().has_value(); }));
    EXPECT_EQ(player->rotation(), 0);
    // The read of "a.mp4" may still be waiting, though its file was replaced long ago; without the
    // release it would wait for good.
    fake.release();
}

// Makes a three-second clip of a single colour with ffmpeg's test source. The colour is also the
// file name, so the red and the blue clip don't overwrite each other.
fs::path colourClip(const std::string& colour) {
    return test::fixture(
        colour + ".mp4",
        test::media::join({{"-f", "lavfi", "-i", "color=c=" + colour + ":size=320x240:rate=30:d=3"},
                           test::media::kH264}));
}

// The centre of the frame on screen is mostly of that channel.
bool shows(const PlayerView& view, int channel) {
    // Before the first picture, and after it is cleared, the view has a null frame, which counts
    // as no colour.
    if (view.frame().isNull()) {
        return false;
    }
    const QColor centre = view.frame().pixelColor(view.frame().rect().center());
    const int values[] = {centre.red(), centre.green(), centre.blue()};
    // Channels are 0 red, 1 green and 2 blue, and the remainder picks the other two: for blue, (2
    // + 1) % 3 is 0 and (2 + 2) % 3 is 1. Limits stand in for exact values because video encoding
    // shifts colours a little.
    return values[channel] > 150 && values[(channel + 1) % 3] < 100 &&
           values[(channel + 2) % 3] < 100;
}

// A loaded file shows its first frame before anything plays; another file never shows the
// frame the first one was left at.
TEST(VideoPreview, ShowsEachFilesOwnPictureWithoutPlaying) {
    const fs::path red = colourClip("red");
    const fs::path blue = colourClip("blue");
    VideoPreview preview;
    PlayerView view;
    view.setPlayer(preview.player());
    view.resize(320, 280);
    view.show();
    preview.load(red);
    ASSERT_TRUE(waitFor([&] { return shows(view, 0); }, 20000)) << "no first frame";
    EXPECT_NE(preview.player()->playbackState(), QMediaPlayer::PlayingState);
    // Leaves the first file far from its start, so a position carried over to the next file would
    // break the limit of 0.5 below.
    preview.seek(2.5);
    ASSERT_TRUE(waitFor([&] { return preview.time() > 2; }));

    preview.load(blue);
    // No events run between `load` and this check, so the old picture has to be dropped within the
    // call.
    EXPECT_TRUE(view.frame().isNull()) << "the old picture stayed";
    ASSERT_TRUE(waitFor([&] { return shows(view, 2); }, 20000));
    // A red frame still on its way would arrive now and replace the blue one.
    settle();
    EXPECT_TRUE(shows(view, 2));
    EXPECT_LT(preview.time(), 0.5);
    // Played from the first picture, a selection still stops at its end.
    preview.play(0.2, 0.6);
    ASSERT_TRUE(waitFor([&] {
        return preview.player()->playbackState() == QMediaPlayer::PausedState &&
               preview.time() >= 0.6;
    }));
    EXPECT_LT(preview.time(), 1.2);
}

} // namespace
} // namespace kestrova::ui::tools
