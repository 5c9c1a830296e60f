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
// The fill of option cards: never the colour unticked check boxes and radio buttons are
// filled with, so they always stand out from the card.
QColor cardBackground();
QColor separator();
// The palette's link colour, moved towards the text colour until it reads on the option
// cards and the window at 4.5:1 or better (a dark theme's link blue often does not).
QColor link();
// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);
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
// `font` for file names: without contextual alternates, which would draw "1080x1080" as
// "1080×1080" (a name must show the characters it has).
QFont fileNameFont(QFont font);

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

} // namespace kestrova::ui::Theme
