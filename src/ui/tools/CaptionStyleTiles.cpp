/*
 * Supplies the self-drawn parts of the caption editor: style tiles, the grid that arranges them
 * and a row of colour dots. Tiles and dots paint a mark that is set from outside, a tile's by
 * setSelected() and a dot's by ColorSwatches::setColor(). The grid works without a Qt layout: it
 * derives the columns from its width, reports the matching height and places the tiles that are
 * not hidden. Tiles are therefore hidden or shown first and then handed to setTiles().
 */
#include "CaptionStyleTiles.h"

#include "captions/CaptionFont.h"
#include "core/QtStrings.h"
#include "ui/kit/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

using captions::CaptionStyle;

namespace {

// One dot of the colour row.
class Swatch : public QAbstractButton {
public:
    Swatch(const captions::NamedColor& entry, QWidget* parent)
        : QAbstractButton(parent), m_color(entry.color) {
        setToolTip(qstring(entry.name));
        setAccessibleName(qstring(entry.name));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
        // A click on a checked dot unchecks it, so ColorSwatches sets the marks anew after each
        // click.
        setCheckable(true);
    }
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(dot);
        const double width = isChecked() ? 3 : 1;
        QColor ring = isChecked() ? Theme::accent() : Theme::secondaryText();
        if (!isChecked()) {
            ring.setAlphaF(0.4f * ring.alphaF());
        }
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width on either side of the line. Moving the line in by that half,
        // 1.5 for the ring of 3, keeps the ring inside the widget.
        painter.drawEllipse(dot.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

private:
    QColor m_color;
};

} // namespace

// ----- Style tile

StyleTile::StyleTile(CaptionStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(style) {
    const captions::CaptionStyleSpec row = captions::spec(style);
    m_text = qstring(captions::label(style));
    // Only the drawn text is put in capitals; the accessible name keeps the label as it is
    // written.
    if (row.uppercase) {
        m_text = m_text.toUpper();
    }
    const captions::CaptionFont font =
        row.font == captions::CaptionFont::Auto ? captions::CaptionFont::Poppins : row.font;
    // paintEvent() shrinks the text by way of pixelSize(), which is -1 for a font sized in points,
    // so this font has to be sized in pixels.
    m_font = captions::makeFace(font, 15, row.weight, false).font;
    m_color = row.color;
    setToolTip(qstring(row.hint));
    setAccessibleName(qstring(captions::label(style)));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyleTile::setSelected(bool selected) {
    // The editor calls this for each tile on every refresh; the check limits repaints to the tiles
    // whose mark changes.
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QSize StyleTile::sizeHint() const {
    return {StyleGrid::kTileMinWidth, 40};
}

void StyleTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    painter.fillPath(shape, QColor::fromRgbF(0.18f, 0.18f, 0.18f));

    // One line, shrunk down to 0.6 of its size before it is cut short.
    const QRectF room = tile.adjusted(6, 0, -6, 0);
    QFont font = m_font;
    const double natural = QFontMetricsF(font).horizontalAdvance(m_text);
    // With room for 100, a text 125 wide gets the factor 0.8, and a font of 20 pixels becomes 16.
    // A text 200 wide would need 0.5 but stops at 0.6, so it is also cut short below. The test
    // against 0 prevents a division by zero when the text is empty and the tile is too narrow to
    // leave any room.
    if (natural > room.width() && natural > 0) {
        const double factor = std::max(0.6, room.width() / natural);
        font.setPixelSize(std::max(1, int(std::floor(m_font.pixelSize() * factor))));
    }
    painter.setFont(font);
    const QString shown =
        QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, room.width(), Qt::TextSingleLine);
    // The shadow is drawn first and one pixel lower, so the coloured text lies on top of it.
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawText(room.translated(0, 1), Qt::AlignCenter, shown);
    painter.setPen(m_color);
    painter.drawText(room, Qt::AlignCenter, shown);

    if (!m_selected) {
        // The tile's grey is close to a dark window's: a hairline keeps its shape.
        painter.setPen(QPen(Theme::separator(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    } else {
        painter.setPen(QPen(Theme::accent(), 2.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half of the 2.5 pen, and the radius shrinks with it, 8 - 1.25 = 6.75, so
        // the frame follows the tile's outer edge.
        painter.drawRoundedRect(tile.adjusted(1.25, 1.25, -1.25, -1.25), 6.75, 6.75);
    }
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(4.5, 4.5, -4.5, -4.5), 5, 5);
    }
}

// Remembers whether focus came by Tab or Shift+Tab. A mouse click also gives focus but should not
// bring up the dashed frame.
void StyleTile::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void StyleTile::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// ----- Colour swatches

ColorSwatches::ColorSwatches(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const captions::NamedColor& entry : captions::classicColors()) {
        auto* dot = new Swatch(entry, this);
        connect(dot, &QAbstractButton::clicked, this, [this, dot] {
            // The marks are put right before the signal goes out, because the click itself has
            // just toggled this dot. setColor() emits nothing, so a colour set by the editor does
            // not come back as a choice.
            setColor(dot->color());
            emit chosen(dot->color());
        });
        m_dots.push_back(dot);
        row->addWidget(dot, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

// Marks by closeness and not by equality. A colour far from all the dots leaves none marked. The
// cast holds because the constructor puts only Swatch objects into m_dots.
void ColorSwatches::setColor(const QColor& color) {
    for (QAbstractButton* dot : m_dots) {
        dot->setChecked(captions::isClose(color, static_cast<Swatch*>(dot)->color()));
        dot->update();
    }
}

std::optional<std::string> ColorSwatches::marked() const {
    for (QAbstractButton* dot : m_dots) {
        if (dot->isChecked()) {
            return dot->accessibleName().toStdString();
        }
    }
    return std::nullopt;
}

// ----- Style grid

StyleGrid::StyleGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the grid's height
    // would not follow its number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StyleGrid::setTiles(std::vector<StyleTile*> tiles) {
    m_tiles = std::move(tiles);
    // Tells the parent layout that the height may have changed; place() then arranges the tiles
    // for the present width without waiting for a resize.
    updateGeometry();
    place();
}

int StyleGrid::heightForWidth(int width) const {
    // Division rounded up: 12 tiles in 5 columns give (12 + 4) / 5 = 3 rows, with two gaps between
    // them. With no visible tile there are 0 rows, and the next line avoids a negative gap.
    const int rows = (visibleCount() + columns(width) - 1) / columns(width);
    return rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kTileSpacing;
}

QSize StyleGrid::sizeHint() const {
    const int width = 3 * kTileMinWidth + 2 * kTileSpacing;
    return {width, heightForWidth(width)};
}

int StyleGrid::columns(int width) {
    // A row of n tiles has n - 1 gaps, so one gap is added to the width before dividing. With
    // tiles of 100 and gaps of 8, three fit in 316: 324 / 108 = 3, while 315 gives 2. At least one
    // column remains, which also keeps the divisions by this number valid.
    return std::max(1, (width + kTileSpacing) / (kTileMinWidth + kTileSpacing));
}

int StyleGrid::tileHeight() const {
    return m_tiles.empty() ? 40 : m_tiles.front()->sizeHint().height();
}

int StyleGrid::visibleCount() const {
    return int(std::count_if(m_tiles.begin(), m_tiles.end(),
                             [](const StyleTile* tile) { return !tile->isHidden(); }));
}

void StyleGrid::place() {
    const int count = columns(width());
    // The columns share the width left after the gaps, so tiles grow beyond their minimum. The
    // remainder of the division stays empty at the right.
    const int tileWidth = std::max(1, (width() - (count - 1) * kTileSpacing) / count);
    int at = 0;
    for (StyleTile* tile : m_tiles) {
        if (tile->isHidden()) {
            continue;
        }
        const int row = at / count;
        const int column = at % count;
        tile->setGeometry(column * (tileWidth + kTileSpacing), row * (tileHeight() + kTileSpacing),
                          tileWidth, tileHeight());
        // Counts placed tiles only, so a hidden one leaves no hole. In 3 columns the fifth visible
        // tile has at = 4 and goes to row 1, column 1.
        ++at;
    }
}

} // namespace kestrova::ui::tools
