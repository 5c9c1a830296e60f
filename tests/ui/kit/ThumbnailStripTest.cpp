/*
 * Checks that a strip loads frames in the background, keeps only those of the latest file, and
 * paints them over its whole area. The first test swaps in a fetch function that holds back one
 * file's answer, so a later load finishes first. The second reads a real clip through the default
 * fetch, then sets images directly and inspects the painted pixels.
 */
#include "ui/kit/ThumbnailStrip.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using kestrova::ui::ThumbnailStrip;

namespace {

QImage filled(QColor color, QSize size = {16, 9}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A fetch whose answer for "slow.mp4" waits until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;

    std::vector<QImage> fetch(const std::filesystem::path& file, int count, double) {
        if (file == "slow.mp4") {
            std::unique_lock hold(lock);
            // The condition is checked before sleeping and after each wake, so a release that
            // comes before this wait is not missed. This must run off the test's thread, which is
            // the one that calls release later.
            changed.wait(hold, [this] { return open; });
            return std::vector<QImage>(std::size_t(count), filled(Qt::red));
        }
        return std::vector<QImage>(std::size_t(count), filled(Qt::blue));
    }
    void release() {
        {
            // Setting the flag under the lock keeps it from slipping in between the waiter's check
            // and its sleep, where the notification would be lost.
            std::lock_guard hold(lock);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

TEST(ThumbnailStrip, DropsFramesOfAnEarlierFileThatArriveLate) {
    // Declared before the strip, so it outlives the strip whose fetch refers to it.
    Gate gate;
    ThumbnailStrip strip([&gate](const auto& file, int count,
                                 double height) { return gate.fetch(file, count, height); },
                         nullptr);
    QSignalSpy loaded(&strip, &ThumbnailStrip::loaded);

    strip.load("slow.mp4", 3, 40);
    strip.load("fast.mp4", 2, 40);
    ASSERT_TRUE(loaded.wait(5000));
    gate.release();
    QTest::qWait(200); // lets the late answer arrive and be dropped

    EXPECT_EQ(loaded.size(), 1);
    // Count and colour both tell the answers apart: two blue frames from the fast file, three red
    // from the slow one.
    ASSERT_EQ(strip.images().size(), 2U);
    EXPECT_EQ(strip.images()[0].pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ThumbnailStrip, LoadsFramesOfAVideoAndFillsEachCell) {
    ThumbnailStrip strip;
    strip.resize(200, 40);
    QSignalSpy loaded(&strip, &ThumbnailStrip::loaded);
    strip.load(kestrova::test::media::clip(), 4, 40);
    ASSERT_TRUE(loaded.wait(20000));
    ASSERT_EQ(strip.images().size(), 4U);
    EXPECT_LE(strip.images()[0].height(), 40);

    // One image fills the whole strip, cropped to its shape; none leaves the dark backing.
    strip.setImages({filled(Qt::green, {40, 40})});
    QImage shot = strip.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::green));
    // The far corner is green too, so the 40 × 40 image was scaled to cover all 200 px, not drawn
    // once at its own size.
    EXPECT_EQ(shot.pixelColor(198, 38), QColor(Qt::green));
    strip.setImages({});
    shot = strip.grab().toImage();
    EXPECT_LT(shot.pixelColor(100, 20).lightness(), 60);
}
