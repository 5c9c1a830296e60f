/*
 * Shows the frames of a media player with play, seek and time controls, and converts video frames
 * to images in the colours they are tagged with. The sink hands a frame to showFrame, which only
 * stores it and asks for a repaint; the surface's paint then calls frame(), which converts it once
 * and keeps the result. The controls act on the player but are redrawn from its signals, so they
 * also follow changes the host makes. setPlayer moves the sink and the signal connections together
 * from one player to the next.
 */
#include "PlayerView.h"

#include "core/Format.h"
#include "media/VideoFrames.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <optional>

namespace kestrova::ui {

namespace {
QString timeText(qint64 milliseconds) {
    return QString::fromStdString(Format::time(double(milliseconds) / 1000.0));
}
} // namespace

QImage frameImage(const QVideoFrame& frame) {
    using Layout = media::YuvPicture::Layout;
    std::optional<Layout> layout;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        layout = Layout::yuv420p;
        break;
    case QVideoFrameFormat::Format_YUV422P:
        layout = Layout::yuv422p;
        break;
    case QVideoFrameFormat::Format_NV12:
        layout = Layout::nv12;
        break;
    case QVideoFrameFormat::Format_NV21:
        layout = Layout::nv21;
        break;
    default:
        break;
    }
    // A copy, because map() is not const; the copy shares the frame's data.
    QVideoFrame mapped = frame;
    // The layout is tested first, so a format without a case above is not mapped at all. A failed
    // map takes the same way out.
    if (!layout || !mapped.map(QVideoFrame::ReadOnly)) {
        return frame.toImage(); // RGB needs no matrix; other layouts as Qt reads them
    }
    media::YuvPicture picture;
    picture.layout = *layout;
    picture.width = mapped.width();
    picture.height = mapped.height();
    // The planes point into the mapped memory, so the conversion below has to finish before
    // unmap().
    for (int plane = 0; plane < std::min(mapped.planeCount(), 3); ++plane) {
        picture.planes[plane] = {mapped.bits(plane), mapped.bytesPerLine(plane)};
    }
    const QVideoFrameFormat format = mapped.surfaceFormat();
    using Matrix = media::YuvPicture::Matrix;
    // A frame without one of these tags leaves the matrix at the picture's default.
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
        picture.matrix = Matrix::bt601;
        break;
    case QVideoFrameFormat::ColorSpace_BT709:
        picture.matrix = Matrix::bt709;
        break;
    case QVideoFrameFormat::ColorSpace_BT2020:
        picture.matrix = Matrix::bt2020;
        break;
    default:
        break;
    }
    // An unspecified range counts as not full.
    picture.fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    QImage image = media::yuvToImage(picture);
    mapped.unmap();
    return image;
}

QAudioOutput* addSoundOutput(QMediaPlayer& player) {
    if (QMediaDevices::audioOutputs().isEmpty()) {
        return nullptr;
    }
    auto* output = new QAudioOutput(&player);
    player.setAudioOutput(output);
    return output;
}

// A 1920x1080 frame with rotation 90 in a 640x400 area is 1080x1920 upright, which fits as
// 225x400; the frame is then drawn 400x225 about the centre and the painter's turn stands it up.
// The rotation must already be one of 0, 90, 180 or 270: 450 would turn the picture but fit it as
// if unturned.
void drawUpright(QPainter& painter, const QImage& frame, int rotation, QSizeF area) {
    const bool turned = rotation == 90 || rotation == 270;
    const QSizeF upright = turned ? QSizeF(frame.size()).transposed() : QSizeF(frame.size());
    const QSizeF fitted = upright.scaled(area, Qt::KeepAspectRatio);
    // Drawn turned about the box's centre: the stored frame's box is the fitted upright box
    // on its side.
    const QSizeF stored = turned ? fitted.transposed() : fitted;
    // Leaves the caller's transform as it was.
    painter.save();
    painter.translate(area.width() / 2.0, area.height() / 2.0);
    painter.rotate(rotation);
    painter.drawImage(QRectF(QPointF(-stored.width() / 2, -stored.height() / 2), stored), frame);
    painter.restore();
}

// Reads the frame and rotation from the view at paint time, so the view only has to call update()
// after changing either. The view is its parent and outlives it.
class PlayerView::Surface : public QWidget {
public:
    explicit Surface(PlayerView* view) : QWidget(view), m_view(view) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // The first paint after a new frame does the conversion here; later repaints reuse it.
        const QImage& frame = m_view->frame();
        if (frame.isNull()) {
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawUpright(painter, frame, m_view->rotation(), QSizeF(size()));
    }

private:
    PlayerView* m_view;
};

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent), m_sink(new QVideoSink(this)), m_surface(new Surface(this)),
      m_play(new QToolButton(this)), m_position(new QSlider(Qt::Horizontal, this)),
      m_time(new QLabel(this)) {
    m_play->setAutoRaise(true);
    m_play->setIconSize({18, 18});
    m_play->setAccessibleName(tr("Play"));
    m_position->setEnabled(false);
    m_time->setFont(Theme::font(Theme::FontStyle::monospaced));
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText())));

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 4, 8, 4);
    controls->setSpacing(8);
    controls->addWidget(m_play);
    controls->addWidget(m_position, 1);
    controls->addWidget(m_time);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_surface, 1);
    column->addLayout(controls);

    // This connection lasts as long as the view; those to a player are made and cut in setPlayer.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PlayerView::showFrame);
    // The icon is not touched here: it changes when the player reports its new state to showState.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (!m_player) {
            return;
        }
        if (m_player->playbackState() == QMediaPlayer::PlayingState) {
            m_player->pause();
        } else {
            m_player->play();
        }
    });
    // sliderMoved comes only while the handle is held, and showPosition does not set the value
    // then, so playback progress never turns into a seek. The slider's values are milliseconds.
    connect(m_position, &QSlider::sliderMoved, this, [this](int milliseconds) {
        if (m_player) {
            m_player->setPosition(milliseconds);
        }
    });
    showState();
    showPosition();
}

// The sink is a child of this view and the player is not, so the player has to let go of the sink
// before the children are destroyed.
PlayerView::~PlayerView() {
    setPlayer(nullptr);
}

void PlayerView::setPlayer(QMediaPlayer* player) {
    if (player == m_player) {
        return;
    }
    if (m_player) {
        // Cuts only the player's connections to this view; the host's own stay.
        disconnect(m_player, nullptr, this, nullptr);
        // The player may have been given another sink since; that one is left in place.
        if (m_player->videoSink() == m_sink) {
            m_player->setVideoSink(nullptr);
        }
    }
    m_player = player;
    // Cleared before the new player gets the sink, so a frame it delivers at once is not thrown
    // away.
    clearFrame();
    if (m_player) {
        m_player->setVideoSink(m_sink);
        // The last frame of the old source must not stand for the new one.
        connect(m_player, &QMediaPlayer::sourceChanged, this, &PlayerView::clearFrame);
        connect(m_player, &QMediaPlayer::positionChanged, this, &PlayerView::showPosition);
        connect(m_player, &QMediaPlayer::durationChanged, this, &PlayerView::showPosition);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &PlayerView::showState);
    }
    // The new player may already be playing or part way through, and with none the controls have
    // to be disabled.
    showState();
    showPosition();
}

// Brings any angle to 0, 90, 180 or 270, as drawUpright needs: -90 gives -1, then 3, then 270; 450
// gives 5, then 1, then 90. An angle between quarter turns is cut towards zero, so 100 becomes 90.
void PlayerView::setRotation(int clockwiseDegrees) {
    const int rotation = ((clockwiseDegrees / 90) % 4 + 4) % 4 * 90;
    if (rotation != m_rotation) {
        m_rotation = rotation;
        m_surface->update();
    }
}

// Both copies go: with m_videoFrame left, frame() would convert the old picture again.
void PlayerView::clearFrame() {
    m_videoFrame = {};
    m_frame = {};
    m_surface->update();
}

// An invalid frame is ignored, so the last picture stays until clearFrame or a valid frame.
void PlayerView::showFrame(const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return;
    }
    // Converted when painted: frames that arrive faster than the screen draws are skipped.
    m_videoFrame = frame;
    // A null image tells frame() that the conversion is out of date.
    m_frame = {};
    m_surface->update();
}

// Converts on first use and returns a reference to the cached member, whose content changes with
// the next showFrame or clearFrame. If the conversion gives a null image, the next call tries
// again.
const QImage& PlayerView::frame() const {
    if (m_frame.isNull() && m_videoFrame.isValid()) {
        m_frame = frameImage(m_videoFrame);
    }
    return m_frame;
}

void PlayerView::showPosition() {
    const qint64 duration = m_player ? m_player->duration() : 0;
    const qint64 position = m_player ? m_player->position() : 0;
    m_position->setEnabled(duration > 0);
    // The range is set before the value, because the slider clamps its value to the range.
    m_position->setRange(0, int(duration));
    // While the handle is held it stays under the pointer; the label still shows the player's own
    // position.
    if (!m_position->isSliderDown()) {
        m_position->setValue(int(position));
    }
    m_time->setText(timeText(position) + QStringLiteral(" / ") + timeText(duration));
}

// Paused and stopped look the same: both offer Play.
void PlayerView::showState() {
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setEnabled(m_player != nullptr);
    m_play->setIcon(Icons::icon(playing ? "pause.fill" : "play.fill", palette().text().color()));
    m_play->setAccessibleName(playing ? tr("Pause") : tr("Play"));
}

} // namespace kestrova::ui
