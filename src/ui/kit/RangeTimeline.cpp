/*
 * Draws a time range with two grips over a background widget and lets the pointer or keyboard move
 * them. Three layers share the space: this widget holds the model and the focus, the background
 * child fills the track, and the overlay on top paints the rest and passes pointer events back
 * here. A drag or key press becomes a time limited by the model, then goes through moveGrip, which
 * stores it, emits the signals and repaints. The model's width must be current before anything is
 * laid out or painted.
 */
#include "RangeTimeline.h"

#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova::ui {

namespace {
constexpr double kHandle = RangeTimelineModel::kHandle;
constexpr double kCorner = 6;
} // namespace

// Draws the layers above the background and takes the pointer, so the background child
// stays under the dimming, outline, playhead and grips.
class RangeTimeline::Overlay : public QWidget {
public:
    // Mouse tracking brings moves without a button held, which the hover cursor needs. The overlay
    // takes no focus itself, since the key handling is in the owner; a press on a grip focuses the
    // owner instead.
    explicit Overlay(RangeTimeline* owner) : QWidget(owner), m_owner(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_owner->paintLayers(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_owner->pressed(event->position());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // m_dragging is set only by a press on a grip, so the drag goes on when the pointer runs
        // off the grip, and a press elsewhere drags nothing.
        if (m_owner->m_dragging) {
            m_owner->dragged(event->position());
        } else {
            m_owner->hovered(event->position());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The drag ends first; the cursor then follows what lies under the pointer at release.
            m_owner->m_dragging.reset();
            m_owner->hovered(event->position());
        }
    }
    void leaveEvent(QEvent*) override {
        if (!m_owner->m_dragging) {
            unsetCursor();
        }
    }

private:
    RangeTimeline* m_owner;
};

RangeTimeline::RangeTimeline(QWidget* parent)
    : QWidget(parent), m_tint(Theme::accent()), m_overlay(new Overlay(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_model.width = width();
}

QSize RangeTimeline::sizeHint() const {
    return {480, int(RangeTimelineModel::kGripHeight) + 2 * kOverhang};
}

// Stores the values as given, without limits or signals, so a host may call this from its
// startEdited or endEdited handler without starting a loop.
void RangeTimeline::setRange(double start, double end) {
    m_model.start = start;
    m_model.end = end;
    m_overlay->update();
}

void RangeTimeline::setDuration(double seconds) {
    m_model.duration = seconds;
    m_overlay->update();
}

// The present range is not adjusted; the limit counts from the next grip move. The same holds for
// setMaxLength.
void RangeTimeline::setMinLength(double seconds) {
    m_model.minLength = seconds;
}

void RangeTimeline::setMaxLength(std::optional<double> seconds) {
    m_model.maxLength = seconds;
}

void RangeTimeline::setPlayhead(std::optional<double> seconds) {
    if (seconds != m_playhead) {
        m_playhead = seconds;
        m_overlay->update();
    }
}

void RangeTimeline::setTint(const QColor& color) {
    m_tint = color;
    m_overlay->update();
}

void RangeTimeline::setBackground(QWidget* background) {
    delete m_background;
    m_background = background;
    if (m_background) {
        m_background->setParent(this);
        // Pointer events are meant for the overlay, not for the background.
        m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
        // setParent hides a widget and puts it above its siblings, so it has to be shown again and
        // the overlay raised back over it.
        m_background->show();
        m_overlay->raise();
    }
    layoutChildren();
}

// A widget 40 high has a strip 32 high starting at y 4. The floor of 1 keeps the strip from
// vanishing or turning negative in a very low widget.
QRectF RangeTimeline::stripRect() const {
    return {0, double(kOverhang), double(width()), double(std::max(height() - 2 * kOverhang, 1))};
}

// The grips stand outside the range: the start grip ends at the start's x and the end grip begins
// at the end's x, so they only touch when the range is empty.
QRectF RangeTimeline::gripRect(Grip grip) const {
    const QRectF strip = stripRect();
    const double left =
        grip == Grip::start ? m_model.xAt(m_model.start) - kHandle : m_model.xAt(m_model.end);
    return {left, strip.top(), kHandle, RangeTimelineModel::kGripHeight};
}

void RangeTimeline::resizeEvent(QResizeEvent*) {
    // Set before the layout, which sizes the background by the model's track width.
    m_model.width = width();
    layoutChildren();
}

void RangeTimeline::layoutChildren() {
    m_overlay->setGeometry(rect());
    if (!m_background) {
        return;
    }
    const QRectF strip = stripRect();
    const QRect track(int(kHandle), int(strip.top()), int(std::lround(m_model.trackWidth())),
                      int(strip.height()));
    m_background->setGeometry(track);
    // The mask is in the background's own coordinates, hence from (0, 0), and has to be rebuilt
    // with each new size.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), track.size()), kCorner, kCorner);
    m_background->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

// Paints from back to front: dimming outside the range, outline, playhead, grips. The grips come
// last so the playhead cannot cover them.
void RangeTimeline::paintLayers(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip = stripRect();
    const double top = strip.top();
    const double height = strip.height();
    const double startX = m_model.xAt(m_model.start);
    const double endX = m_model.xAt(m_model.end);
    const double trackEnd = kHandle + m_model.trackWidth();

    const QColor dim(0, 0, 0, int(0.45 * 255));
    // setRange does not limit its values, so the range may reach past the track; the floor of 0
    // then leaves nothing to dim on that side.
    painter.fillRect(QRectF(kHandle, top, std::max(startX - kHandle, 0.0), height), dim);
    painter.fillRect(QRectF(endX, top, std::max(trackEnd - endX, 0.0), height), dim);

    // The outline's stroke lies inside its bounds: inset by half the line width.
    const QRectF outline(startX - kHandle, top, std::max(endX - startX + 2 * kHandle, 2 * kHandle),
                         height);
    painter.setPen(QPen(m_tint, 3));
    painter.setBrush(Qt::NoBrush);
    // The pen is 3 wide, so half is 1.5; the radius shrinks by the same amount, from 6 to 4.5,
    // which keeps the outer edge's corner at 6.
    painter.drawRoundedRect(outline.adjusted(1.5, 1.5, -1.5, -1.5), kCorner - 1.5, kCorner - 1.5);

    if (const auto x = m_model.playheadX(m_playhead)) {
        const QRectF bar(*x, top - kOverhang, 2, height + 2 * kOverhang);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.33 * 255)));
        // The dark edge shows 1 pixel on either side of the 2 pixel bar, so the playhead stands
        // out on bright media.
        painter.drawRoundedRect(bar.adjusted(-1, 0, 1, 0), 1, 1);
        painter.fillRect(bar, Qt::white);
    }

    for (const Grip grip : {Grip::start, Grip::end}) {
        const QRectF box = gripRect(grip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(box, 4, 4);
        painter.setBrush(QColor(255, 255, 255, int(0.9 * 255)));
        const QRectF capsule(box.center().x() - 1, box.center().y() - 9, 2, 18);
        painter.drawRoundedRect(capsule, 1, 1);
        if (hasFocus() && grip == m_focused) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
    }
}

// The model changes before the signals, so a slot that reads start() or end() sees the new value.
// The signals are sent even when the limits left the value as it was, as with a grip held against
// its stop.
void RangeTimeline::moveGrip(Grip grip, double seconds) {
    if (grip == Grip::start) {
        m_model.start = seconds;
        emit startEdited(seconds);
    } else {
        m_model.end = seconds;
        emit endEdited(seconds);
    }
    emit scrubbed(seconds);
    m_overlay->update();
}

void RangeTimeline::pressed(QPointF position) {
    // The end grip is tested first: it is drawn on top where the two meet.
    for (const Grip grip : {Grip::end, Grip::start}) {
        if (gripRect(grip).contains(position)) {
            m_dragging = grip;
            // Set before setFocus: focusInEvent keeps the focused grip when the reason is the
            // mouse.
            m_focused = grip;
            setFocus(Qt::MouseFocusReason);
            // A press already counts as a move, so the host hears from it before the pointer
            // travels.
            dragged(position);
            return;
        }
    }
}

// With no drag under way m_dragging is empty and equals neither grip, so nothing happens.
void RangeTimeline::dragged(QPointF position) {
    if (m_dragging == Grip::start) {
        moveGrip(Grip::start, m_model.dragStart(position.x()));
    } else if (m_dragging == Grip::end) {
        moveGrip(Grip::end, m_model.dragEnd(position.x()));
    }
}

void RangeTimeline::hovered(QPointF position) {
    if (gripRect(Grip::start).contains(position) || gripRect(Grip::end).contains(position)) {
        m_overlay->setCursor(Qt::SizeHorCursor);
    } else {
        m_overlay->unsetCursor();
    }
}

// With the start at 2.0, Left gives 1.9 and Shift+Left gives 1.0, within the model's limits. Other
// keys go to the base class, so that a parent can handle them.
void RangeTimeline::keyPressEvent(QKeyEvent* event) {
    const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
    double direction = 0;
    if (event->key() == Qt::Key_Left) {
        direction = -1;
    } else if (event->key() == Qt::Key_Right) {
        direction = 1;
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_focused == Grip::start) {
        moveGrip(Grip::start, m_model.clampStart(m_model.start + direction * step));
    } else {
        moveGrip(Grip::end, m_model.clampEnd(m_model.end + direction * step));
    }
}

// True means the focus stays in this widget and only the grip changes. Tab on the end grip and
// Shift+Tab on the start grip fall through and leave the widget.
bool RangeTimeline::focusNextPrevChild(bool next) {
    if (next && m_focused == Grip::start) {
        m_focused = Grip::end;
        m_overlay->update();
        return true;
    }
    if (!next && m_focused == Grip::end) {
        m_focused = Grip::start;
        m_overlay->update();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// Entering by Tab begins at the start grip and by Shift+Tab at the end grip, so either way passes
// both. Any other reason keeps the last grip.
void RangeTimeline::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason) {
        m_focused = Grip::start;
    } else if (event->reason() == Qt::BacktabFocusReason) {
        m_focused = Grip::end;
    }
    // The focus ring is painted by the overlay, so that is what needs the update.
    m_overlay->update();
    QWidget::focusInEvent(event);
}

void RangeTimeline::focusOutEvent(QFocusEvent* event) {
    m_overlay->update();
    QWidget::focusOutEvent(event);
}

} // namespace kestrova::ui
