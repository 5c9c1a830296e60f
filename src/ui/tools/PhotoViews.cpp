/*
 * Implements a quality slider that turns whole steps into a fraction, and a pane that paints an
 * optional picture or shows a spinner. Both can be set from code, but only a move of the slider
 * reports back, through qualityChanged(). The pane's setters store their value and request a
 * repaint, and the drawing itself happens in paintEvent().
 */
#include "PhotoViews.h"

#include "PhotoControls.h"
#include "PhotoReadouts.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <cmath>

namespace kestrova::ui::tools {

namespace {
constexpr int kQualityStep = 5; // percent

void paintChecker(QPainter& painter, QSize size) {
    QColor grey(Qt::gray);
    grey.setAlphaF(0.18f);
    for (const QRect& cell : checkerboardCells(size)) {
        painter.fillRect(cell, grey);
    }
}
} // namespace

QualitySlider::QualitySlider(double quality, QWidget* parent)
    : QWidget(parent), m_quality(quality) {
    setMaximumWidth(420);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Quality"), this);
    title->setFixedWidth(kTitleWidth);
    row->addWidget(title);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The slider counts in units of 5 %, so its range is 30 / 5 = 6 to 100 / 5 = 20.
    m_slider->setRange(static_cast<int>(kMinQuality * 100) / kQualityStep,
                       static_cast<int>(kMaxQuality * 100) / kQualityStep);
    m_slider->setAccessibleName(QStringLiteral("Quality"));
    row->addWidget(m_slider, 1);
    m_readout = new QLabel(this);
    m_readout->setFont(Theme::font(Theme::FontStyle::monospaced));
    m_readout->setFixedWidth(44);
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_readout);
    // This is the class's own show(double), which hides QWidget::show(); it sets slider and
    // readout without making the widget visible.
    show(quality);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        // Dividing by 100.0 keeps the fraction: step 17 gives 85 / 100.0 = 0.85.
        m_quality = step * kQualityStep / 100.0;
        m_readout->setText(qualityReadout(m_quality));
        emit qualityChanged(m_quality);
    });
}

void QualitySlider::setQuality(double quality) {
    m_quality = quality;
    show(quality);
}

// Signals are blocked so that setting a quality from code neither emits qualityChanged() nor
// rounds m_quality. For 0.87 the slider goes to step 17, the 85 % position, while the readout says
// 87% and m_quality stays 0.87.
void QualitySlider::show(double quality) {
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(static_cast<int>(std::lround(quality * 100 / kQualityStep)));
    m_readout->setText(qualityReadout(quality));
}

PicturePane::PicturePane(QWidget* parent) : QWidget(parent) {
    m_spinner = new Spinner(18, this);
}

void PicturePane::setPicture(const std::optional<QImage>& picture) {
    m_picture = picture;
    // Only a missing picture shows the spinner; a null image hides it and leaves the bare
    // backdrop.
    m_spinner->setVisible(!picture);
    update();
}

void PicturePane::setChecker(bool checker) {
    m_checker = checker;
    update();
}

void PicturePane::resizeEvent(QResizeEvent*) {
    // The spinner is in no layout, so it has to be centred again at every resize.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void PicturePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    // The checkerboard leaves every other cell clear, so the card shows through.
    if (m_checker) {
        paintChecker(painter, size());
    } else {
        painter.fillRect(rect(), Theme::controlBackground());
    }
    if (m_picture && !m_picture->isNull()) {
        // Fits and centres the picture, enlarging small ones too. In a 200 x 100 pane a 400 x 400
        // picture becomes 100 x 100, placed at x = 50.
        const QSizeF fitted = QSizeF(m_picture->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, *m_picture);
    }
}

} // namespace kestrova::ui::tools
