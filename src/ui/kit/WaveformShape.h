#pragma once
// Audio peaks as a row of rounded bars centred on the middle line, one bar per peak
// (0 silence … 1 full height). The widget fills the shape with one colour. GUI thread only.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <vector>

namespace kestrova::ui {

// Bars in `rect`: slot width s = width ÷ n, bar width max(0.65 s, 1) at the slot's left edge,
// height max(peak × 0.92 × height, 1.5). Empty for no peaks.
QPainterPath waveformPath(const std::vector<float>& peaks, const QRectF& rect);

class WaveformShape : public QWidget {
    Q_OBJECT
public:
    explicit WaveformShape(QWidget* parent = nullptr);
    void setPeaks(std::vector<float> peaks);
    void setColor(const QColor& color);
    const std::vector<float>& peaks() const { return m_peaks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> m_peaks;
    QColor m_color;
};

} // namespace kestrova::ui
