#include "ui/kit/PlayerView.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QTest>
#include <QUrl>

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
