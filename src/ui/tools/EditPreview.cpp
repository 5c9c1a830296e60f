/*
 * Plays a video with a plan's enabled cuts left out by seeking past them. play() takes a snapshot
 * of the cuts as merged ranges and turns watching on. From then on the repeating timer, the
 * one-shot timer and the player's position reports all lead to check(), which asks now() for the
 * time and either seeks or arms the one-shot timer for a cut about to start. m_reported and
 * m_sinceReport belong together: they are set as a pair, because now() adds the elapsed time to
 * the reported position.
 */
#include "EditPreview.h"

#include "VideoPreview.h"

#include <QMediaPlayer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace EditSkips {

std::vector<SecondsRange> skipList(const pipelines::EditPlan& plan) {
    std::vector<SecondsRange> ranges;
    for (const pipelines::EditCut& cut : plan.cuts) {
        if (cut.enabled) {
            ranges.push_back(cut.range);
        }
    }
    return pipelines::merged(std::move(ranges));
}

std::optional<double> jumpFrom(const std::vector<SecondsRange>& cuts, double seconds) {
    for (const SecondsRange& cut : cuts) {
        // With a cut from 10 to 12, playback at 11.95 has 0.05 s left and jumps to 12, while at
        // 11.97 the remaining 0.03 s plays out.
        if (cut.lower <= seconds && seconds <= cut.upper && cut.upper - seconds > kMargin) {
            return cut.upper;
        }
    }
    return std::nullopt;
}

std::optional<double> untilNextCut(const std::vector<SecondsRange>& cuts, double seconds) {
    for (const SecondsRange& cut : cuts) {
        // The first range that has not ended decides, which is why the order matters: with cuts
        // 2–4 and 8–9, playback at 5 passes over the first and gets 3.
        if (cut.upper < seconds) {
            continue;
        }
        if (cut.lower <= seconds) {
            return std::nullopt;
        }
        return cut.lower - seconds;
    }
    return std::nullopt;
}

} // namespace EditSkips

EditPreview::EditPreview(QObject* parent)
    : QObject(parent), m_video(new VideoPreview(this)), m_tick(new QTimer(this)),
      m_atStart(new QTimer(this)) {
    m_tick->setTimerType(Qt::PreciseTimer);
    m_tick->setInterval(int(std::lround(EditSkips::kInterval * 1000)));
    m_atStart->setTimerType(Qt::PreciseTimer);
    m_atStart->setSingleShot(true);
    m_sinceReport.start();
    connect(m_tick, &QTimer::timeout, this, &EditPreview::check);
    connect(m_atStart, &QTimer::timeout, this, &EditPreview::check);
    connect(player(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        m_reported = position;
        m_sinceReport.restart();
        if (m_watching) {
            check();
        }
    });
    // The player's own controls may start and stop playback too.
    connect(player(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                // Pausing stops both timers, so a pending one-shot cannot fire a check after
                // playback has halted.
                if (m_watching && state == QMediaPlayer::PlayingState) {
                    m_tick->start();
                } else {
                    m_tick->stop();
                    m_atStart->stop();
                }
            });
}

QMediaPlayer* EditPreview::player() const {
    return m_video->player();
}

void EditPreview::load(const std::optional<std::filesystem::path>& file) {
    m_video->load(file);
}

void EditPreview::play(const pipelines::EditPlan& plan) {
    m_cuts = EditSkips::skipList(plan);
    m_watching = true;
    // Reset by hand so that now() does not go on from the old position until the player reports
    // the seek.
    m_reported = 0;
    m_sinceReport.restart();
    player()->setPosition(0);
    player()->play();
    // A player that was already running announces no state change, so the handler above would not
    // start the timer.
    if (player()->playbackState() == QMediaPlayer::PlayingState) {
        m_tick->start();
    }
}

void EditPreview::stop() {
    m_video->stop();
}

double EditPreview::now() const {
    double seconds = double(m_reported) / 1000;
    if (player()->playbackState() == QMediaPlayer::PlayingState) {
        // At most a few frames on: a player that stalls reports nothing either.
        const double since = std::min(double(m_sinceReport.elapsed()) / 1000, 0.1);
        seconds += since * player()->playbackRate();
    }
    return seconds;
}

void EditPreview::check() {
    const double time = now();
    if (const auto target = EditSkips::jumpFrom(m_cuts, time)) {
        emit jumped(time, *target);
        // Recorded before the seek, so a check made before the player reports again sees the
        // target and does not jump twice.
        m_reported = std::llround(*target * 1000);
        m_sinceReport.restart();
        player()->setPosition(m_reported);
        return;
    }
    // A cut that starts before the next check is caught as it starts.
    if (player()->playbackState() == QMediaPlayer::PlayingState) {
        const auto until = EditSkips::untilNextCut(m_cuts, time);
        if (until && *until < EditSkips::kInterval) {
            // The gap is video time, so it is divided by the rate to get clock time and rounded up
            // so as not to fire before the cut: 0.0125 s at double speed is 6.25 ms and waits 7.
            m_atStart->start(int(std::ceil(*until / player()->playbackRate() * 1000)));
        }
    }
}

} // namespace kestrova::ui::tools
