/*
 * Derives colours and fonts from the application's current palette and font at each call, apart
 * from the fixed success and warning colours and the category tints. Nothing is cached, so a later
 * call follows a changed palette, but a colour already written into a style sheet stays as it was.
 * separator() builds on secondaryText(), and link() tests its candidates with contrast() against
 * cardBackground() and the window colour.
 */
#include "Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrova::ui::Theme {

QColor tint(ToolCategory category) {
    const Tint t = ToolCategories::tint(category);
    return QColor::fromRgbF(float(t.red), float(t.green), float(t.blue));
}

QColor accent() {
    return QApplication::palette().color(QPalette::Highlight);
}

QColor secondaryText() {
    QColor text = QApplication::palette().color(QPalette::WindowText);
    text.setAlphaF(0.62f);
    return text;
}

QColor controlBackground() {
    return QApplication::palette().color(QPalette::Base);
}

// Turns each colour into a relative luminance from its linearised channels and divides the lighter
// by the darker, so the order of the arguments does not matter. White against black gives (1 +
// 0.05) / (0 + 0.05) = 21, equal colours give 1. Alpha is ignored.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor link() {
    const QPalette palette = QApplication::palette();
    const QColor text = palette.color(QPalette::WindowText);
    const QColor start = palette.color(QPalette::Link);
    const QColor backgrounds[] = {cardBackground(), palette.color(QPalette::Window)};
    const auto readable = [&](const QColor& color) {
        return std::all_of(std::begin(backgrounds), std::end(backgrounds),
                           [&](const QColor& back) { return contrast(color, back) >= 4.5; });
    };
    // Ten steps towards the text colour, which reads on both by the palette's own design.
    QColor shown = start;
    // The test comes before each step, so a link colour that already reads is returned unchanged.
    // Each mix starts again from `start`, so the shares do not compound: from red 0 towards red 1,
    // step 3 gives 0.3. Step 10 is the text colour itself and is returned without another test.
    for (int step = 1; step <= 10 && !readable(shown); ++step) {
        const float share = float(step) / 10;
        shown = QColor::fromRgbF(start.redF() + (text.redF() - start.redF()) * share,
                                 start.greenF() + (text.greenF() - start.greenF()) * share,
                                 start.blueF() + (text.blueF() - start.blueF()) * share);
    }
    return shown;
}

QColor cardBackground() {
    const QPalette palette = QApplication::palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    // Indicators are filled with the base colour and outlined darker than the window: on a
    // lighter base they show, on a darker one (dark themes) a base-coloured card hides them.
    if (base.lightnessF() >= window.lightnessF()) {
        return base;
    }
    // A raised surface: the window colour moved a little towards the text.
    const QColor text = palette.color(QPalette::WindowText);
    // With a window red of 0.2 and a text red of 1.0 the card's red is 0.2 + 0.8 * 0.07 = 0.256.
    const float share = 0.07f;
    return QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * share,
                            window.greenF() + (text.greenF() - window.greenF()) * share,
                            window.blueF() + (text.blueF() - window.blueF()) * share);
}

QColor separator() {
    QColor line = secondaryText();
    // Replaces the alpha set by secondaryText() rather than multiplying it, so the line is the
    // text colour at 15 %.
    line.setAlphaF(0.15f);
    return line;
}

QColor success() {
    return QColor(0x2e, 0xa0, 0x43);
}
QColor warning() {
    return QColor(0xd9, 0x77, 0x06);
}

QFont font(FontStyle style, bool bold) {
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1; 10 then serves as the base, since the
    // factors below need a positive one.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    double size = base;
    bool heavy = bold;
    switch (style) {
    case FontStyle::largeTitle:
        size = base * 2.0;
        break;
    case FontStyle::title:
        size = base * 1.7;
        break;
    case FontStyle::title2:
        size = base * 1.45;
        break;
    case FontStyle::title3:
        size = base * 1.25;
        break;
    case FontStyle::headline:
        heavy = true;
        break;
    case FontStyle::body:
        break;
    case FontStyle::callout:
        size = base * 0.95;
        break;
    case FontStyle::caption:
        size = base * 0.85;
        break;
    case FontStyle::caption2:
        size = base * 0.78;
        break;
    case FontStyle::monospaced:
        // Swaps the whole font, family and weight included; the size still follows the application
        // font's base.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        size = base * 0.85;
        break;
    }
    font.setPointSizeF(size);
    if (heavy) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

QFont fileNameFont(QFont font) {
    // Latin text is then drawn glyph for glyph; scripts that need shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace kestrova::ui::Theme
