#pragma once
// The range editor over a VideoPreview: the player, a range timeline over the thumbnail
// strip, and a row with the start and end fields, "Set to Playhead" beside each, "Play
// Selection" and the selection's length. Shows "Loading video…" while the video is read and
// the read's error when it fails. The page keeps the range: it calls setRange() and
// listens to rangeEdited(). GUI thread only.

#include "ui/kit/PlayerView.h"
#include "ui/kit/RangeTimeline.h"
#include "ui/kit/ThumbnailStrip.h"
#include "ui/kit/TimeField.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kestrova::ui::tools {

class IconLabel;
class VideoPreview;

class VideoRangeEditor : public QWidget {
    Q_OBJECT
public:
    // `maxLength`: the longest selection the timeline's grips allow (none: no limit).
    VideoRangeEditor(VideoPreview& preview, std::optional<double> maxLength, const QColor& tint,
                     QWidget* parent = nullptr);

    void setRange(double start, double end);
    double start() const { return m_start; }
    double end() const { return m_end; }
    QSize minimumSizeHint() const override;
    // The player's height: at most 320 px, at least 180 px.
    static constexpr int kPlayerMin = 180;
    static constexpr int kPlayerMax = 320;
    int playerHeight() const;
    void setPlayerHeight(int height);

signals:
    // The person changed the range (grips, fields or "Set to Playhead").
    void rangeEdited(double start, double end);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* makeReadyColumn(std::optional<double> maxLength, const QColor& tint);
    IconLabel* makeFailedState();
    void makeLoadingState();
    void connectEdits();
    void showPreview();
    void showRange();
    void edit(double start, double end);

    VideoPreview& m_preview;
    double m_start = 0;
    double m_end = 0;
    QWidget* m_ready;
    QWidget* m_loading;
    QWidget* m_failed;
    PlayerView* m_player;
    RangeTimeline* m_timeline;
    ThumbnailStrip* m_strip;
    TimeField* m_startField;
    TimeField* m_endField;
    QLabel* m_length;
    QWidget* m_middle;
    QHBoxLayout* m_row;
    QHBoxLayout* m_secondRow;
};

} // namespace kestrova::ui::tools
