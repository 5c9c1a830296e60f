#pragma once
// The surface of a video player with inline controls (play/pause, position, time). The host
// owns and drives the QMediaPlayer; the view shows its frames upright and aspect-fit on
// black, takes the player's video output while it shows it, and shows black from the moment
// the player's source changes until a frame of the new source comes. A player without sound
// output (no audio device) still shows its picture. GUI thread only.

#include <QImage>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

class QAudioOutput;
class QPainter;
class QLabel;
class QSlider;
class QToolButton;
class QVideoSink;

namespace kestrova::ui {

// Gives `player` a sound output on the default device and returns it (owned by the player),
// or returns null when this computer has no audio output: Qt 6.4's FFmpeg backend crashes
// writing sound to a missing device, so such a player shows its picture in silence.
QAudioOutput* addSoundOutput(QMediaPlayer& player);

// Paints `frame` turned upright by `rotation` (clockwise degrees) and aspect-fit, centred in
// a box of `area` whose top-left is the painter's origin.
void drawUpright(QPainter& painter, const QImage& frame, int rotation, QSizeF area);

// `frame` as an image with the colour matrix and range it is tagged with (Qt 6.4's own
// conversion reads every YUV frame as BT.601, which turns BT.709 red orange).
QImage frameImage(const QVideoFrame& frame);

class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    // Shows `player` (null: none). Assigning the player already shown does nothing.
    void setPlayer(QMediaPlayer* player);
    QMediaPlayer* player() const { return m_player; }
    // The frame on screen, as stored; null before the first one.
    const QImage& frame() const;
    // The source's display rotation: clockwise degrees (0, 90, 180, 270) that turn its
    // frames upright. The player does not apply it, so the view does when painting.
    void setRotation(int clockwiseDegrees);
    int rotation() const { return m_rotation; }

    QSize sizeHint() const override { return {640, 400}; }

private:
    class Surface;

    void showFrame(const QVideoFrame& frame);
    void clearFrame();
    void showPosition();
    void showState();

    QPointer<QMediaPlayer> m_player;
    QVideoSink* m_sink;
    Surface* m_surface;
    QToolButton* m_play;
    QSlider* m_position;
    QLabel* m_time;
    QVideoFrame m_videoFrame;
    int m_rotation = 0;
    mutable QImage m_frame; // m_videoFrame converted, once it is asked for
};

} // namespace kestrova::ui
