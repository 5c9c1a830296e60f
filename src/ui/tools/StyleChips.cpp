/*
 * Draws capsule buttons and keeps a row of them in step with one chosen style preset. A click
 * first moves the selection through setStyle and then emits chosen, so listeners see the row
 * already up to date. Calling setStyle from outside changes the selection without emitting chosen.
 */
#include "StyleChips.h"

#include "core/QtStrings.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace kestrova::ui::tools {

namespace {

QFont chipFont() {
    QFont font = Theme::font(Theme::FontStyle::callout);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

Chip::Chip(const QString& text, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), m_tint(tint) {
    setText(text);
    setFont(chipFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelected(bool selected) {
    if (m_selected != selected) {
        m_selected = selected;
        // Selection is otherwise shown by colour alone, so the description carries it to screen
        // readers.
        setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        update();
    }
}

QSize Chip::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 12 pixels at each side and 6 above and below: text 60 wide and 16 high gives a chip
    // of 84 by 28, drawn with a corner radius of 14.
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    if (!m_selected) {
        fill = Theme::secondaryText();
        fill.setAlphaF(0.12f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF shape = QRectF(rect());
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setPen(m_selected ? QColor(Qt::white) : palette().windowText().color());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by 1 because half of its 1.5 wide pen falls outside the path and would
        // be clipped at the widget's edge.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), shape.height() / 2 - 1,
                                shape.height() / 2 - 1);
    }
}

StyleChips::StyleChips(const QColor& tint, QWidget* parent) : QWidget(parent) {
    auto* flow = new FlowLayout(8, this);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const AIVideo::Style& style : AIVideo::kStyles) {
        auto* chip = new Chip(qstring(style.id), tint, this);
        flow->addWidget(chip);
        m_chips.push_back(chip);
        // The style is captured by copy, since the loop's reference ends before any click.
        connect(chip, &Chip::clicked, this, [this, style] {
            setStyle(style);
            emit chosen(style);
        });
    }
}

void StyleChips::setStyle(const AIVideo::Style& style) {
    for (size_t i = 0; i < m_chips.size(); ++i) {
        // Relies on chip i having been built from preset i, so m_chips must keep the order of
        // kStyles.
        m_chips[i]->setSelected(AIVideo::kStyles[i] == style);
    }
}

} // namespace kestrova::ui::tools
