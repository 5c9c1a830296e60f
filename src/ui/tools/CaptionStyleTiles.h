#pragma once
// The caption editor's pickers: the grid of style tiles and the row of text-colour dots.
// GUI thread only.

#include "captions/CaptionStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

// One tile of the style grid: the style's name in its font, weight and colour.
class StyleTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyleTile(captions::CaptionStyle style, QWidget* parent = nullptr);
    captions::CaptionStyle style() const { return m_style; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    captions::CaptionStyle m_style;
    bool m_keyboardFocus = false; // reached with Tab: shows the focus ring
    QString m_text;
    QFont m_font;
    QColor m_color;
    bool m_selected = false;
};

// The row of text-colour dots; the dot close to the current colour is ringed.
class ColorSwatches : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatches(QWidget* parent = nullptr);
    void setColor(const QColor& color); // no signal
    // The name of the ringed dot, if any.
    std::optional<std::string> marked() const;

signals:
    void chosen(const QColor& color);

private:
    std::vector<QAbstractButton*> m_dots;
};

// Tiles in as many columns of at least kTileMinWidth as fit, sharing the width.
class StyleGrid : public QWidget {
public:
    static constexpr int kTileMinWidth = 128;
    static constexpr int kTileSpacing = 8;

    explicit StyleGrid(QWidget* parent);
    void setTiles(std::vector<StyleTile*> tiles);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {kTileMinWidth, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    static int columns(int width);
    int tileHeight() const;
    int visibleCount() const;
    void place();

    std::vector<StyleTile*> m_tiles;
};

} // namespace kestrova::ui::tools
