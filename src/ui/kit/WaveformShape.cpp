/*
 * Turns a list of peaks into one path of rounded bars and paints it in a single colour. The path
 * is built again from the stored peaks at each paint, so the bars follow the widget's current
 * size.
 */
#include "WaveformShape.h"

#include "ui/kit/Theme.h"

#include <QPainter>

#include <algorithm>

namespace kestrova::ui {

QPainterPath waveformPath(const std::vector<float>& peaks, const QRectF& rect) {
    QPainterPath path;
    if (peaks.empty()) {
        return path;
    }
    const double slot = rect.width() / double(peaks.size());
    // With 200 peaks across 100 pixels a slot is 0.5 wide but its bar 1, so neighbouring bars
    // overlap into a solid band.
    const double barWidth = std::max(slot * 0.65, 1.0);
    const double middle = rect.center().y();
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double height = std::max(double(peaks[i]) * rect.height() * 0.92, 1.5);
        path.addRoundedRect(
            QRectF(rect.left() + double(i) * slot, middle - height / 2, barWidth, height), 1, 1);
    }
    return path;
}

WaveformShape::WaveformShape(QWidget* parent) : QWidget(parent), m_color(Theme::accent()) {}

void WaveformShape::setPeaks(std::vector<float> peaks) {
    m_peaks = std::move(peaks);
    update();
}

void WaveformShape::setColor(const QColor& color) {
    m_color = color;
    update();
}

void WaveformShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawPath(waveformPath(m_peaks, QRectF(rect())));
}

} // namespace kestrova::ui
