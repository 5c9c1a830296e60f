#pragma once
// Text labels in the window's type styles, all plain text. GUI thread only.

#include "Theme.h"

class QLabel;
class QWidget;

namespace kestrova::ui {

// How a wrapping text looks.
struct TextLook {
    Theme::FontStyle style = Theme::FontStyle::body;
    bool isBold = false;
    // In the secondary colour, else in the window's text colour.
    bool isSecondary = false;
};
// A label that shows `text` as it is, never as rich text: for names, paths and outside text.
QLabel* plainLabel(const QString& text, QWidget* parent);
// A tool tip that shows `text` as it is.
QString plainToolTip(const QString& text);
// Wrapping text in `look`, its colour set through the palette.
QLabel* wrappingLabel(const QString& text, const TextLook& look, QWidget* parent);
// A line in `style` and `color`.
QLabel* styledLabel(const QString& text, Theme::FontStyle style, const QColor& color,
                    QWidget* parent);
// Wrapping text in the window's font and the secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// Wrapping text in the caption style and the secondary colour: the notes under controls.
QLabel* captionLabel(const QString& text, QWidget* parent);

} // namespace kestrova::ui
