/*
 * Draws a sample caption that loops over a still picture or a gradient. A new look rebuilds
 * m_overlay, which holds the timed cues, while a new background or shape only leads to a repaint.
 * While the widget is shown, a timer asks for a repaint every 33 ms; paintEvent() then takes the
 * moment from time() and the picture from frame(). The moment comes from the clock and not from
 * counted ticks, so late ticks cost smoothness but do not slow the loop.
 */
#include "CaptionPreview.h"

#include "captions/CaptionRenderer.h"
#include "ui/kit/Theme.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kestrova::ui::tools {

using captions::CaptionLook;

namespace {

// Inside the loop of 4.8 s this leaves 0.3 s before the cues and 0.5 s after them.
constexpr double kCuesStart = 0.3;
constexpr double kCuesEnd = 4.3;

} // namespace

// ----- Shape and sample

int PreviewShape::height() const {
    // Rounded to whole pixels: 200 / 0.5625 = 355.6 gives 356, and 300 / (640 / 360) = 168.75
    // gives 169.
    return int(std::lround(width / ratio));
}

// Only the order of the two sides counts, so 4:3 gets the 16:9 box. Equal sides give the square,
// and so does a default QSizeF, which is -1 by -1.
PreviewShape previewShape(QSizeF aspect) {
    if (aspect.width() < aspect.height()) {
        return {QSize(360, 640), 200, 0.5625};
    }
    if (aspect.width() == aspect.height()) {
        return {QSize(480, 480), 300, 1};
    }
    return {QSize(640, 360), 300, 640.0 / 360.0};
}

std::vector<Cue> previewCues(const CaptionLook& look, const std::string& sample) {
    std::vector<Cue> cues = timedCues(sample, kCuesStart, kCuesEnd, 100);
    if (look.usesEmphasis() && !cues.empty()) {
        for (Word& word : cues.front().words) {
            // Compares the whole word without regard to case; a word with a comma attached would
            // not match.
            if (QString::fromStdString(word.text).toLower() == QStringLiteral("captions")) {
                word.emphasis = true;
                word.emoji = "\U0001F525";
                break;
            }
        }
    }
    return cues;
}

// ----- Preview

CaptionPreview::CaptionPreview(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setAccessibleName(QStringLiteral("Caption preview"));
    setAspect(QSizeF(9, 16));
    // Needed even for the default look: frame() and overlay() dereference m_overlay, and setLook()
    // returns early when handed a look equal to the current one.
    rebuild();
}

void CaptionPreview::setLook(const CaptionLook& look) {
    if (look == m_look) {
        return;
    }
    m_look = look;
    rebuild();
}

void CaptionPreview::setBackground(QImage background) {
    m_background = std::move(background);
    update();
}

void CaptionPreview::setAspect(QSizeF aspect) {
    const PreviewShape shape = previewShape(aspect);
    // The first call always passes, since a new PreviewShape has width 0. Later, a change from 4:3
    // to 16:9 stops here because both give the same shape.
    if (shape == m_shape) {
        return;
    }
    m_shape = shape;
    setFixedSize(m_shape.width, m_shape.height());
    update();
}

void CaptionPreview::freezeAt(std::optional<double> t) {
    m_frozen = t;
    update();
}

// A frozen moment is returned as given, without being wrapped into the loop. The clock is wrapped:
// 10.0 s gives 10.0 - 2 × 4.8 = 0.4.
double CaptionPreview::time() const {
    if (m_frozen) {
        return *m_frozen;
    }
    return std::fmod(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, kLoop);
}

std::optional<QImage> CaptionPreview::frame(double t) const {
    return captions::CaptionRenderer::image(*m_overlay, t, m_shape.bitmap,
                                            m_background.isNull() ? nullptr : &m_background);
}

QSize CaptionPreview::sizeHint() const {
    return {m_shape.width, m_shape.height()};
}

void CaptionPreview::rebuild() {
    m_overlay.emplace(previewCues(m_look, kSample), m_look, kLoop, std::string(kHook));
    update();
}

void CaptionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box keeps the shape's ratio inside whatever room the widget has.
    QSizeF box(m_shape.ratio, 1);
    // In a widget of 300 by 169 the landscape box becomes 300 by 168.75 and sits 0.125 below the
    // top.
    box.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF area(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    // Rounded fills rather than a clip path: a path clip costs a mask on every frame.
    painter.setPen(Qt::NoPen);
    if (m_background.isNull()) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.22f, 0.22f, 0.22f));
        gradient.setColorAt(1, QColor::fromRgbF(0.42f, 0.42f, 0.42f));
        painter.setBrush(gradient);
        painter.drawRoundedRect(area, 10, 10);
    }
    if (const std::optional<QImage> picture = frame(time())) {
        QBrush stretched(*picture);
        // Points are scaled first and then moved, so the bitmap's corner lands on the area's
        // corner. A bitmap 640 wide in an area 300 wide is scaled by 300 / 640.
        stretched.setTransform(
            QTransform::fromTranslate(area.x(), area.y())
                .scale(area.width() / picture->width(), area.height() / picture->height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setBrush(stretched);
        painter.drawRoundedRect(area, 10, 10);
    }
    QColor edge = Theme::secondaryText();
    edge.setAlphaF(0.2f * edge.alphaF());
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

void CaptionPreview::showEvent(QShowEvent*) {
    m_timer->start();
}

void CaptionPreview::hideEvent(QHideEvent*) {
    m_timer->stop();
}

} // namespace kestrova::ui::tools
