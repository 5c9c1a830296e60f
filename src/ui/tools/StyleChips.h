#pragma once
// Chips: small capsule buttons, filled with a tint when selected. The AI video page shows one
// per visual style preset and the chosen style as the selected one. GUI thread only.

#include "aivideo/Story.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <vector>

namespace kestrova::ui::tools {

class Chip : public QAbstractButton {
    Q_OBJECT
public:
    Chip(const QString& text, const QColor& tint, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    bool m_selected = false;
};

// One chip per style preset in a flowing row; the shown style's chip is selected.
class StyleChips : public QWidget {
    Q_OBJECT
public:
    explicit StyleChips(const QColor& tint, QWidget* parent = nullptr);
    // Selects the chip of the preset equal to `style` (name and tags); none when no preset is.
    void setStyle(const AIVideo::Style& style);
    const std::vector<Chip*>& chips() const { return m_chips; }

signals:
    void chosen(const kestrova::AIVideo::Style& style);

private:
    std::vector<Chip*> m_chips;
};

} // namespace kestrova::ui::tools
