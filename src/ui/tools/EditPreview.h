#pragma once
// The AI editor's preview: the whole video played with the switched-on cuts of a plan jumped
// over, so the person hears the edit before it is made. The jump rule is kept in pure
// functions; the player checks it about every 0.03 s while playing and whenever its position
// moves, also when the person plays or drags with the player's own controls, and once more
// when playback reaches a cut between two checks. GUI thread only.

#include "pipelines/EditPlan.h"

#include <QElapsedTimer>
#include <QObject>

#include <filesystem>
#include <optional>
#include <vector>

class QMediaPlayer;
class QTimer;

namespace kestrova::ui::tools {

class VideoPreview;

namespace EditSkips {

// How often playback is checked, and how much of a cut may be left to play without a jump:
// a seek lands exactly on a cut's end, so it never calls for a second one.
inline constexpr double kInterval = 0.03;
inline constexpr double kMargin = 0.04;

// When playback at `seconds` next enters one of `cuts` (ordered and disjoint), counted from
// now in seconds; none when it is inside one or past them all.
std::optional<double> untilNextCut(const std::vector<SecondsRange>& cuts, double seconds);
// The ranges of the plan's switched-on cuts, merged (overlapping and touching ones joined).
std::vector<SecondsRange> skipList(const pipelines::EditPlan& plan);
// Where playback at `seconds` jumps to: the end of the range (of `cuts`, ordered and
// disjoint) holding it, both ends included, when more than kMargin of it remains; none
// otherwise.
std::optional<double> jumpFrom(const std::vector<SecondsRange>& cuts, double seconds);

} // namespace EditSkips

class EditPreview : public QObject {
    Q_OBJECT
public:
    explicit EditPreview(QObject* parent = nullptr);

    QMediaPlayer* player() const;
    // Loading the file already loaded keeps its position.
    void load(const std::optional<std::filesystem::path>& file);
    // Plays from the start, jumping over the plan's switched-on cuts as they are now; later
    // changes of the plan reach the preview at the next call.
    void play(const pipelines::EditPlan& plan);
    // Pauses; the position and the cuts stay.
    void stop();

    const std::vector<SecondsRange>& cuts() const { return m_cuts; }
    // Checking starts at the first play() and stays for the preview's life.
    bool isWatching() const { return m_watching; }

signals:
    // Playback at `from` seconds is moved to `to`.
    void jumped(double from, double to);

private:
    // The playback time now: the player reports it once per frame shown, so between reports
    // it is carried on by the clock.
    double now() const;
    void check();

    VideoPreview* m_video;
    QTimer* m_tick;
    QTimer* m_atStart; // fires when playback reaches the next cut
    qint64 m_reported = 0;
    QElapsedTimer m_sinceReport;
    bool m_watching = false;
    std::vector<SecondsRange> m_cuts;
};

} // namespace kestrova::ui::tools
