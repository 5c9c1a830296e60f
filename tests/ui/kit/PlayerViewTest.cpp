#include "ui/kit/PlayerView.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QTest>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QtEndian>

using kestrova::ui::PlayerView;

// The test machine has no audio device: the picture must still play.
TEST(PlayerView, ShowsThePictureOfItsPlayerWithoutAnAudioDevice) {
    QMediaPlayer player;
    kestrova::ui::addSoundOutput(player);
    PlayerView view;
    view.resize(320, 260);
    view.setPlayer(&player);
    ASSERT_NE(player.videoSink(), nullptr);

    player.setSource(
        QUrl::fromLocalFile(QString::fromStdString(kestrova::test::media::clip().string())));
    player.play();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.frame().isNull(); }, 20000))
        << player.errorString().toStdString();
    EXPECT_EQ(view.frame().size(), QSize(320, 240));
    player.pause();

    auto* sink = player.videoSink();
    view.setPlayer(&player); // the same player again keeps its output and picture
    EXPECT_EQ(player.videoSink(), sink);
    EXPECT_FALSE(view.frame().isNull());

    view.setPlayer(nullptr); // lets go of the player's output
    EXPECT_EQ(player.videoSink(), nullptr);
}

namespace {

// A 320×240 frame: white with a red band along its top edge.
QVideoFrame bandedFrame() {
    QVideoFrame frame(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_RGBX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 240; ++y) {
        auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < 320; ++x) {
            row[x] = y < 40 ? qToLittleEndian<quint32>(0xff0000ffu) // R, G, B, X bytes
                            : 0xffffffffu;
        }
    }
    frame.unmap();
    return frame;
}

// The box of the pixels that are not black, in the picture's own pixels.
QRect pictureBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 40) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

// A phone's portrait clip stores landscape frames and a quarter turn; the view shows it
// upright, the frame's top edge on the right for a clockwise turn.
TEST(PlayerView, PaintsFramesTurnedByTheDisplayRotation) {
    QMediaPlayer player;
    PlayerView view;
    view.resize(400, 430);
    view.setPlayer(&player);
    view.show();
    player.videoSink()->setVideoFrame(bandedFrame());
    QTest::qWait(50);
    ASSERT_FALSE(view.frame().isNull());

    QWidget* surface = view.childAt(200, 150);
    ASSERT_NE(surface, nullptr);
    const QImage flat = surface->grab().toImage();
    const QRect wide = pictureBox(flat);
    EXPECT_GT(wide.width(), wide.height());

    view.setRotation(90);
    const QImage turned = surface->grab().toImage();
    const QRect tall = pictureBox(turned);
    EXPECT_GT(tall.height(), tall.width());
    EXPECT_NEAR(double(tall.height()) / tall.width(), 320.0 / 240, 0.05);
    const QRgb right = turned.pixel(tall.right() - 3, tall.center().y());
    const QRgb left = turned.pixel(tall.left() + 3, tall.center().y());
    EXPECT_GT(qRed(right), 200);
    EXPECT_LT(qGreen(right), 60) << "the band is on the right";
    EXPECT_GT(qGreen(left), 200);
}

// A frame is read with the matrix it is tagged with: BT.709 red stays red, even on a small
// picture that would be taken for BT.601 untagged.
TEST(PlayerView, ShowsFramesWithTheirOwnColourMatrix) {
    const auto red = kestrova::test::fixture(
        "red-bt709.mp4",
        {"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=10:duration=1", "-vf",
         "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264", "-preset",
         "ultrafast", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
         "-color_range", "tv"});
    QMediaPlayer player;
    PlayerView view;
    view.setPlayer(&player);
    player.setSource(QUrl::fromLocalFile(QString::fromStdString(red.string())));
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.frame().isNull(); }, 20000))
        << player.errorString().toStdString();
    player.pause();
    const QRgb centre = view.frame().pixel(160, 120);
    EXPECT_GE(qRed(centre), 245);
    EXPECT_LE(qGreen(centre), 12);
    EXPECT_LE(qBlue(centre), 12);
}
