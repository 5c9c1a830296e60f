#pragma once
// Text labels in the window's type styles. GUI thread only.

#include "Theme.h"

class QLabel;
class QWidget;

namespace kestrova::ui {

// A line in `style` and `color`.
QLabel* styledLabel(const QString& text, Theme::FontStyle style, const QColor& color,
                    QWidget* parent);
// Wrapping text in the window's font and the secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// Wrapping text in the caption style and the secondary colour: the notes under controls.
QLabel* captionLabel(const QString& text, QWidget* parent);

} // namespace kestrova::ui
