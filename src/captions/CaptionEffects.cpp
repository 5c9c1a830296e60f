/*
 * Works out the look of one word at one moment from the style's row, the user's look and the
 * word's timing. wordEffect places the word before, at or after the spoken one, then settles
 * visibility, colour, motion and marks in turn. Later steps overwrite earlier ones, so the order
 * of the colour and motion rules decides which wins. No state is kept between calls, so a moment
 * gives the same result in whatever order frames are asked for.
 */
#include "captions/CaptionEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::captions {

double ease(double x) {
    if (x <= 0) {
        return 0;
    }
    // Quick at first, then settling: 0.5 gives 0.875. The cap keeps the result at 1 once an
    // animation's time is over, so callers can pass a growing age unchecked.
    const double rest = 1 - std::min(x, 1.0);
    return 1 - rest * rest * rest;
}

namespace {

// The colour a word has before its timing is considered.
QColor restingColor(const WordInput& in, const Word& word, const QColor& base) {
    const CaptionStyleSpec& row = in.row;
    // The palette repeats along the page: with three colours, word 4 takes colour 1. The rules
    // below replace this choice, the last that applies winning.
    QColor color = row.palette.empty() ? base : row.palette[size_t(in.index) % row.palette.size()];
    if (row.sticker) {
        color = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1);
    }
    if (row.banner) {
        color = Qt::black;
    }
    if (row.contrastingTranslation) {
        if (word.secondary) {
            // The translation has to stand apart from the main text, so white gives way to a
            // palette colour when the text itself is nearly white.
            color = isClose(QColor(Qt::white), in.look.textColor) ? classicColors()[1].color
                                                                  : QColor(Qt::white);
        } else {
            color = in.look.textColor;
        }
    }
    return color;
}

// The colour of the word being spoken, in the modes that highlight it.
QColor spokenColor(const WordInput& in, QColor color, const QColor& base, const QColor& accent) {
    const CaptionStyleSpec& row = in.row;
    const CaptionLook& look = in.look;
    switch (row.mode) {
    case CaptionMode::Color:
    case CaptionMode::Single:
    case CaptionMode::Underline:
        // A palette or a banner keeps the resting colour even while the word is spoken. Otherwise
        // the user's highlight comes first, then the row's cycle by page, then the accent; sticker
        // and OneWord override that.
        if (row.palette.empty() && !row.banner) {
            if (look.highlight) {
                color = *look.highlight;
            } else if (!row.cycle.empty()) {
                color = row.cycle[size_t(in.pageIndex) % row.cycle.size()];
            } else {
                color = accent;
            }
            if (row.sticker) {
                color = accent;
            }
            if (look.style == CaptionStyle::OneWord) {
                color = look.highlight ? *look.highlight : QColor(Qt::white);
            }
        }
        break;
    case CaptionMode::Reveal:
        color = row.blurIn ? base : accent;
        break;
    default:
        break;
    }
    return color;
}

// Scale, shake, bounce and fade of the word being spoken, `age` seconds after it started.
void animateSpoken(const CaptionStyleSpec& row, double age, double bs, WordEffect& out) {
    if (row.pop) {
        if (row.mode == CaptionMode::Single) {
            out.scale = 0.85 + 0.15 * ease(age / 0.12);
        } else {
            // Grows to 1.08 at 0.12 s, falls back to 1.04 by 0.37 s and stays there while the word
            // is spoken. Both branches give 1 at 0.12 s, so there is no jump.
            const double e =
                age < 0.12 ? ease(age / 0.12) : 0.5 + 0.5 * std::max(0.0, 1 - 4 * (age - 0.12));
            out.scale = 1 + 0.08 * e;
        }
    }
    if (row.slam) {
        // Replaces a pop's scale: from 1.6 down to 1 in 0.14 s, with full opacity after 0.056 s.
        out.scale = 1.6 - 0.6 * ease(age / 0.14);
        out.alpha = std::min(1.0, 0.3 + age / 0.08);
    }
    if (row.shake && age < 0.3) {
        // The swing starts at 5 % of the base size and shrinks to nothing at 0.3 s, so the word
        // comes to rest without a jump.
        const double amp = (1 - age / 0.3) * 0.05 * bs;
        out.dx = std::sin(90 * age) * amp;
        out.dy = std::cos(73 * age) * amp;
    }
    if (row.bounce && age < 0.32) {
        // Half a sine wave, zero at both ends and largest at 0.16 s: 28 pixels for a base size of
        // 100. It replaces a shake's dy but leaves its dx.
        out.dy = std::sin(std::numbers::pi * age / 0.32) * 0.28 * bs;
    }
    if (row.mode == CaptionMode::Reveal) {
        if (row.blurIn) {
            out.alpha = std::min(1.0, age / 0.3);
            // Tied to the fade, so both end together: at 0.15 s the alpha is 0.5 and the shift
            // half of its start.
            out.dy = -0.15 * bs * (1 - out.alpha);
        } else {
            out.scale = 0.9 + 0.1 * ease(age / 0.1);
        }
    }
}

// Outline and shadow, which depend on the background the word is drawn on.
void outlineAndShadow(const CaptionStyleSpec& row, bool spoken, bool future, const QColor& accent,
                      double bs, WordEffect& out) {
    // In Marker mode only words still to come are outlined; the others have the marker's stroke
    // behind them.
    out.outline =
        row.outline && !row.banner && !row.sticker && (row.mode != CaptionMode::Marker || future);

    if (row.glow) {
        // A glow takes the place of the drop shadow, even on a banner, sticker or soft box, and is
        // wider and stronger for the spoken word.
        out.shadow = spoken ? Shadow{accent, {0, 0}, 0.55 * bs}
                            : Shadow{[&] {
                                         QColor c = accent;
                                         c.setAlphaF(0.8f);
                                         return c;
                                     }(),
                                     {0, 0},
                                     0.3 * bs};
    } else if (!row.banner && !row.sticker && !row.softBox) {
        // Words on a background of their own need no shadow.
        out.shadow = Shadow{QColor::fromRgbF(0, 0, 0, 0.65f), {0, -0.05 * bs}, 0.22 * bs};
    }
}

} // namespace

WordEffect wordEffect(const WordInput& in, const Word& word) {
    const CaptionStyleSpec& row = in.row;
    const CaptionLook& look = in.look;
    const QColor accent = look.accent();
    const QColor base = row.hollow ? QColor(Qt::white) : look.textColor;
    // With `current` at -1 no word is spoken or earlier, and the whole page counts as future.
    const bool spoken = in.index == in.current;
    const bool earlier = in.index < in.current;
    const bool future = in.index > in.current;
    const double age = in.t - word.start;
    // A word without duration counts as finished, which avoids dividing by zero. The value can
    // pass 1 or be negative, so its users limit it.
    const double progress = word.end > word.start ? age / (word.end - word.start) : 1;
    const bool keyWord = row.emphasis && look.usesEmphasis() && word.emphasis;

    WordEffect out;
    if ((row.mode == CaptionMode::Reveal || row.mode == CaptionMode::Typewriter) && future) {
        out.drawn = false;
    }
    // Before any word is spoken the first one shows, so the page isn't empty.
    if (row.mode == CaptionMode::Single && in.index != std::max(in.current, 0)) {
        out.drawn = false;
    }

    QColor color = restingColor(in, word, base);
    if (spoken) {
        color = spokenColor(in, color, base, accent);
    }
    if (keyWord) {
        color = accent;
    }
    // Comes after the emphasis rule, so in the Pill style even a key word is white until it is
    // spoken.
    if (look.style == CaptionStyle::Pill && !spoken) {
        color = Qt::white;
    }

    if (spoken) {
        animateSpoken(row, age, in.bs, out);
    } else if (row.dim) {
        out.alpha = 0.35;
    }

    if (row.mode == CaptionMode::Box && spoken) {
        out.box = true;
    }
    if (row.mode == CaptionMode::Marker && (earlier || spoken)) {
        // The stroke is complete at 62.5 % of the word's time. The text turns black once it has
        // passed half, and so stays readable on it.
        const double f = earlier ? 1.0 : ease(1.6 * progress);
        out.marker = f;
        color = f > 0.5 ? QColor(Qt::black) : base;
    }
    if (row.mode == CaptionMode::Underline && spoken) {
        out.underline = ease(age / 0.18);
    }
    if (row.mode == CaptionMode::Typewriter && spoken) {
        const int n = in.characters;
        // Typing runs ahead of the voice and ends at about 77 % of the word: ten characters at
        // half time give 6.5, rounded up to 7. At least one shows from the start.
        out.typed = std::max(1, int(std::ceil(std::min(1.3 * progress, 1.0) * n)));
    }
    out.color = color;

    outlineAndShadow(row, spoken, future, accent, in.bs, out);
    out.extrude = row.extrude;
    // Time is cut into 24 steps a second and every third goes without copies, which makes them
    // flicker. It follows the overlay's time, not the word's age.
    out.glitchCopies = row.glitch && spoken && int(std::floor(24 * in.t)) % 3 != 0;
    out.hollow = row.hollow && !spoken;
    if (row.mode == CaptionMode::Karaoke) {
        if (earlier) {
            out.karaokeFill = 1.0;
        } else if (spoken && progress > 0) {
            out.karaokeFill = std::min(progress, 1.0);
        }
    }
    // The emoji grows in 0.2 s from the word's start and then stays at full size, as earlier words
    // still pass this test.
    if (word.emphasis && word.emoji && !word.emoji->empty() && !future &&
        (look.emphasis || row.emphasis)) {
        out.emojiScale = ease(age / 0.2);
    }
    return out;
}

} // namespace kestrova::captions
