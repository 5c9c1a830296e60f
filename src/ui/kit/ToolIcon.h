#pragma once
// A tool's icon tile: a rounded square in its category's colour with its symbol in white.

#include "core/Catalog.h"

#include <QWidget>

namespace kestrova::ui {

class ToolIcon : public QWidget {
    Q_OBJECT
public:
    explicit ToolIcon(const ToolInfo& tool, int side = 36, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }
    void setDimmed(bool dimmed); // unavailable tools are drawn at 45 %
    bool dimmed() const { return m_dimmed; }

    // The tile as an image, for lists and menus that take icons.
    static QPixmap render(const ToolInfo& tool, int side, qreal devicePixelRatio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ToolInfo* m_tool;
    int m_side;
    bool m_dimmed = false;
};

// A short text on a tinted capsule.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(const QString& text, const QColor& color = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(const QColor& color);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color; // invalid: the secondary colour
};

} // namespace kestrova::ui
