#pragma once
// A time range chosen with two grips over a background that draws the whole media (a
// thumbnail strip, a waveform), with an optional playhead line. The host keeps the range:
// it sets the values, and the timeline reports each grip change through startEdited /
// endEdited (and scrubbed, for seeking a preview) after applying it to its own copy.
// Keyboard: Left/Right move the focused grip by 0.1 s (Shift: 1 s); Tab goes from the start
// grip to the end grip. Clicks outside the grips change nothing. GUI thread only.

#include "ui/kit/RangeTimelineModel.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace kestrova::ui {

class RangeTimeline : public QWidget {
    Q_OBJECT
public:
    // The strip sits this far inside the top and bottom edges so the playhead can stand
    // out above and below it; a strip H high needs a widget H + 8 high.
    static constexpr int kOverhang = 4;
    enum class Grip { start, end };

    explicit RangeTimeline(QWidget* parent = nullptr);

    void setRange(double start, double end);
    void setDuration(double seconds);
    void setMinLength(double seconds); // 0.1 s unless set
    void setMaxLength(std::optional<double> seconds);
    void setPlayhead(std::optional<double> seconds);
    void setTint(const QColor& color); // the accent colour unless set
    // Takes ownership; the background is sized to the track and clipped to rounded corners.
    void setBackground(QWidget* background);

    double start() const { return m_model.start; }
    double end() const { return m_model.end; }
    Grip focusedGrip() const { return m_focused; }
    // The grip's rectangle (its hit area) in this widget's coordinates.
    QRectF gripRect(Grip grip) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 2 * kOverhang + 24}; }

signals:
    void startEdited(double seconds);
    void endEdited(double seconds);
    void scrubbed(double seconds); // after every grip change, with that grip's new value

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Overlay;
    friend class Overlay;

    QRectF stripRect() const;
    void layoutChildren();
    void moveGrip(Grip grip, double seconds); // seconds already clamped
    void paintLayers(QPainter& painter) const;
    void pressed(QPointF position);
    void dragged(QPointF position);
    void hovered(QPointF position);

    RangeTimelineModel m_model;
    std::optional<double> m_playhead;
    QColor m_tint;
    QWidget* m_background = nullptr;
    Overlay* m_overlay = nullptr;
    std::optional<Grip> m_dragging;
    Grip m_focused = Grip::start;
};

} // namespace kestrova::ui
