/*
 * Draws a three-quarter arc whose start angle a timer moves by 30 degrees every 80 ms, so a full
 * turn takes 12 ticks, just under a second. Show and hide events start and stop the timer, so a
 * hidden spinner asks for no repaints.
 */
#include "Spinner.h"

#include "Theme.h"

#include <QPainter>

#include <algorithm>

namespace kestrova::ui {

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the spinner; the arc stays inside it.
    QPen pen(Theme::secondaryText(), std::max(2, width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // arc turn clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

} // namespace kestrova::ui
