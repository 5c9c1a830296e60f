#include "EditPreview.h"

#include "VideoPreview.h"

#include <QMediaPlayer>
#include <QTimer>

#include <cmath>

namespace kestrova::ui::tools {

namespace EditSkips {

std::vector<SecondsRange> skipList(const TavroPipelines::EditPlan& plan) {
    std::vector<SecondsRange> ranges;
    for (const TavroPipelines::EditCut& cut : plan.cuts) {
        if (cut.enabled) {
            ranges.push_back(cut.range);
        }
    }
    return TavroPipelines::merged(std::move(ranges));
}

std::optional<double> jumpFrom(const std::vector<SecondsRange>& cuts, double seconds) {
    for (const SecondsRange& cut : cuts) {
        if (cut.lower <= seconds && seconds <= cut.upper && cut.upper - seconds > kMargin) {
            return cut.upper;
        }
    }
    return std::nullopt;
}

} // namespace EditSkips

EditPreview::EditPreview(QObject* parent)
    : QObject(parent), m_video(new VideoPreview(this)), m_tick(new QTimer(this)) {
    m_tick->setTimerType(Qt::PreciseTimer);
    m_tick->setInterval(int(std::lround(EditSkips::kInterval * 1000)));
    connect(m_tick, &QTimer::timeout, this, &EditPreview::check);
    connect(player(), &QMediaPlayer::positionChanged, this, [this] {
        if (m_watching) {
            check();
        }
    });
    // The player's own controls may start and stop playback too.
    connect(player(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                if (m_watching && state == QMediaPlayer::PlayingState) {
                    m_tick->start();
                } else {
                    m_tick->stop();
                }
            });
}

QMediaPlayer* EditPreview::player() const {
    return m_video->player();
}

void EditPreview::load(const std::optional<std::filesystem::path>& file) {
    m_video->load(file);
}

void EditPreview::play(const TavroPipelines::EditPlan& plan) {
    m_cuts = EditSkips::skipList(plan);
    m_watching = true;
    player()->setPosition(0);
    player()->play();
    if (player()->playbackState() == QMediaPlayer::PlayingState) {
        m_tick->start();
    }
}

void EditPreview::stop() {
    m_video->stop();
}

void EditPreview::check() {
    const double now = double(player()->position()) / 1000;
    if (const auto target = EditSkips::jumpFrom(m_cuts, now)) {
        player()->setPosition(std::llround(*target * 1000));
        emit jumped(now, *target);
    }
}

} // namespace kestrova::ui::tools
