#pragma once
// The window's shared look: colours, fonts and sizes. Sizes are in device-independent
// pixels, which Qt scales on high-density screens.

#include "core/Catalog.h"

#include <QColor>
#include <QFont>

namespace kestrova::ui::Theme {

QColor tint(ToolCategory category);
QColor accent();
QColor secondaryText();
QColor controlBackground();
QColor separator();
QColor success(); // the green of checks and good news
QColor warning(); // the orange of inline problems

enum class FontStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    caption,
    caption2,
    monospaced
};
QFont font(FontStyle style, bool bold = false);

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

} // namespace kestrova::ui::Theme
