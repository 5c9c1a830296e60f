/*
 * Paints tool tiles and text badges. The widget's paintEvent() and the static render() share
 * drawTile(), so a tile looks alike in a page and in a list, except that only the widget can be
 * dimmed. A badge's size follows from its font and text, which is why a new text updates the
 * geometry and a new colour only repaints.
 */
#include "ToolIcon.h"

#include "Icons.h"
#include "Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrova::ui {

namespace {

// Draws in points from 0 to `side`; the painter's device does the scaling to pixels, and the ratio
// is passed on just for the symbol's pixmap.
void drawTile(QPainter& painter, const ToolInfo& tool, int side, qreal devicePixelRatio) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    const QColor tint = Theme::tint(tool.category);
    QColor faded = tint;
    faded.setAlphaF(0.72f);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, tint);
    fill.setColorAt(1, faded);
    QPainterPath shape;
    const double radius = 0.28 * side;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fill);
    // A side of 36 gives 18.2, rounded to 18, so the symbol starts 9 points in from the left and
    // top.
    const int glyph = qRound(0.44 * side * 1.15); // the outline drawings leave a margin
    const QPixmap symbol = Icons::pixmap(tool.symbol, glyph, Qt::white, devicePixelRatio);
    if (!symbol.isNull()) {
        painter.drawPixmap(QPointF((side - glyph) / 2.0, (side - glyph) / 2.0), symbol);
    }
}

} // namespace

// Points at the entry looked up by id, not at the argument, so the icon does not depend on how
// long the caller's `tool` lives.
ToolIcon::ToolIcon(const ToolInfo& tool, int side, QWidget* parent)
    : QWidget(parent), m_tool(&ToolIDs::info(tool.id)), m_side(side) {
    setFixedSize(side, side);
    // Clicks go to the widget underneath, so a row or button that holds the icon still receives
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolIcon::setDimmed(bool dimmed) {
    m_dimmed = dimmed;
    update();
}

QPixmap ToolIcon::render(const ToolInfo& tool, int side, qreal devicePixelRatio) {
    QPixmap image(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio));
    // Must come before the painter opens, so that drawTile() can work in points: a side of 36 at
    // ratio 2 makes 72 pixels, addressed as 0 to 36.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawTile(painter, tool, side, devicePixelRatio);
    return image;
}

void ToolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_dimmed ? 0.45 : 1.0);
    drawTile(painter, *m_tool, m_side, devicePixelRatioF());
}

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setFont(Theme::font(Theme::FontStyle::caption2, true));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString& text) {
    m_text = text;
    // Tells the layout that sizeHint() has changed; under the fixed size policy the badge would
    // otherwise keep the width of its old text.
    updateGeometry();
    update();
}

void Badge::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize Badge::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 6 points on the left and right of the text and 2 above and below.
    return {metrics.horizontalAdvance(m_text) + 12, metrics.height() + 4};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Resolved at each paint instead of being stored, so a badge without a colour of its own
    // follows the palette.
    const QColor color = m_color.isValid() ? m_color : Theme::secondaryText();
    QColor back = color;
    back.setAlphaF(0.15f);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    // Half the height as radius turns both ends into half circles.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace kestrova::ui
