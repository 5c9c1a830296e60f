#include "captions/CaptionStyle.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrova::captions {
namespace {

template <typename E, size_t N>
std::optional<E> lookup(const std::array<std::pair<E, const char*>, N>& table,
                        std::string_view raw) {
    for (const auto& [value, name] : table) {
        if (raw == name) {
            return value;
        }
    }
    return std::nullopt;
}

template <typename E, size_t N>
std::string nameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) {
            return name;
        }
    }
    return {};
}

template <typename E, size_t N>
std::vector<E> casesOf(const std::array<std::pair<E, const char*>, N>& table) {
    std::vector<E> cases;
    for (const auto& entry : table) {
        cases.push_back(entry.first);
    }
    return cases;
}

using F = CaptionFont;
constexpr std::array<std::pair<CaptionFont, const char*>, 21> kFonts{{
    {F::Auto, "Style default"},    {F::System, "SF Pro"},         {F::Poppins, "Poppins"},
    {F::Baloo, "Baloo (Hindi)"},   {F::Montserrat, "Montserrat"}, {F::Anton, "Anton"},
    {F::Bebas, "Bebas Neue"},      {F::Luckiest, "Luckiest Guy"}, {F::Bangers, "Bangers"},
    {F::Arial, "Arial"},           {F::Impact, "Impact"},         {F::Georgia, "Georgia"},
    {F::Times, "Times New Roman"}, {F::Verdana, "Verdana"},       {F::Trebuchet, "Trebuchet MS"},
    {F::Tahoma, "Tahoma"},         {F::Courier, "Courier New"},   {F::Comic, "Comic Sans MS"},
    {F::Lucida, "Menlo"},          {F::Palatino, "Palatino"},     {F::Garamond, "Baskerville"},
}};

using S = CaptionStyle;
constexpr std::array<std::pair<CaptionStyle, const char*>, 28> kStyles{{
    {S::Classic, "classic"},
    {S::Highlight, "highlight"},
    {S::Box, "box"},
    {S::OneWord, "oneWord"},
    {S::Reveal, "reveal"},
    {S::Clean, "clean"},
    {S::Pill, "pill"},
    {S::Underline, "underline"},
    {S::Rainbow, "rainbow"},
    {S::Hustle, "hustle"},
    {S::Slam, "slam"},
    {S::Hype, "hype"},
    {S::Sticker, "sticker"},
    {S::Outline, "outline"},
    {S::Cinematic, "cinematic"},
    {S::Karaoke, "karaoke"},
    {S::Neon, "neon"},
    {S::Beast, "beast"},
    {S::Bounce, "bounce"},
    {S::Highlighter, "highlighter"},
    {S::Typewriter, "typewriter"},
    {S::Comic, "comic"},
    {S::Spotlight, "spotlight"},
    {S::Glitch, "glitch"},
    {S::Creator, "creator"},
    {S::Sunset, "sunset"},
    {S::Podcast, "podcast"},
    {S::Headline, "headline"},
}};

constexpr std::array<std::pair<CaptionPosition, const char*>, 3> kPositions{{
    {CaptionPosition::Bottom, "Bottom"},
    {CaptionPosition::Middle, "Middle"},
    {CaptionPosition::Top, "Top"},
}};

constexpr std::array<std::pair<CaptionSize, const char*>, 4> kSizes{{
    {CaptionSize::Small, "S"},
    {CaptionSize::Medium, "M"},
    {CaptionSize::Large, "L"},
    {CaptionSize::ExtraLarge, "XL"},
}};

constexpr std::array<std::pair<CaptionFontStyle, const char*>, 4> kFontStyles{{
    {CaptionFontStyle::Bold, "Bold"},
    {CaptionFontStyle::Normal, "Normal"},
    {CaptionFontStyle::Italic, "Italic"},
    {CaptionFontStyle::BoldItalic, "Bold Italic"},
}};

CaptionStyleSpec row(std::string label, std::string hint, CaptionMode mode, bool uppercase,
                     int wordsPerLine, int weight, QColor color, bool pop, bool outline,
                     CaptionFont font, double sizeBoost) {
    CaptionStyleSpec spec;
    spec.label = std::move(label);
    spec.hint = std::move(hint);
    spec.mode = mode;
    spec.uppercase = uppercase;
    spec.wordsPerLine = wordsPerLine;
    spec.weight = weight;
    spec.color = color;
    spec.pop = pop;
    spec.outline = outline;
    spec.font = font;
    spec.sizeBoost = sizeBoost;
    return spec;
}

} // namespace

const std::vector<CaptionFont>& allFonts() {
    static const std::vector<CaptionFont> cases = casesOf(kFonts);
    return cases;
}
const std::vector<CaptionStyle>& allStyles() {
    static const std::vector<CaptionStyle> cases = casesOf(kStyles);
    return cases;
}
const std::vector<CaptionPosition>& allPositions() {
    static const std::vector<CaptionPosition> cases = casesOf(kPositions);
    return cases;
}
const std::vector<CaptionSize>& allSizes() {
    static const std::vector<CaptionSize> cases = casesOf(kSizes);
    return cases;
}
const std::vector<CaptionFontStyle>& allFontStyles() {
    static const std::vector<CaptionFontStyle> cases = casesOf(kFontStyles);
    return cases;
}

std::string rawValue(CaptionFont font) {
    return nameOf(kFonts, font);
}
std::string rawValue(CaptionStyle style) {
    return nameOf(kStyles, style);
}
std::string rawValue(CaptionPosition position) {
    return nameOf(kPositions, position);
}
std::string rawValue(CaptionSize size) {
    return nameOf(kSizes, size);
}
std::string rawValue(CaptionFontStyle fontStyle) {
    return nameOf(kFontStyles, fontStyle);
}
std::optional<CaptionFont> fontNamed(std::string_view raw) {
    return lookup(kFonts, raw);
}
std::optional<CaptionStyle> styleNamed(std::string_view raw) {
    return lookup(kStyles, raw);
}
std::optional<CaptionPosition> positionNamed(std::string_view raw) {
    return lookup(kPositions, raw);
}
std::optional<CaptionSize> sizeNamed(std::string_view raw) {
    return lookup(kSizes, raw);
}
std::optional<CaptionFontStyle> fontStyleNamed(std::string_view raw) {
    return lookup(kFontStyles, raw);
}

std::string familyName(CaptionFont font) {
    return font == CaptionFont::Baloo ? std::string("Baloo 2") : rawValue(font);
}

const std::vector<CaptionFont>& displayFonts() {
    static const std::vector<CaptionFont> fonts{F::System, F::Poppins, F::Baloo,    F::Montserrat,
                                                F::Anton,  F::Bebas,   F::Luckiest, F::Bangers};
    return fonts;
}

bool isDisplay(CaptionFont font) {
    const auto& fonts = displayFonts();
    return std::find(fonts.begin(), fonts.end(), font) != fonts.end();
}

bool isClassic(CaptionFont font) {
    return font >= CaptionFont::Arial;
}

CaptionStyleSpec spec(CaptionStyle style) {
    using M = CaptionMode;
    const QColor white = Qt::white;
    switch (style) {
    case S::Classic:
        return row("Classic", "Plain subtitles on a soft dark box", M::Plain, false, 8, 700, white,
                   false, false, F::System, 1);
    case S::Highlight:
        return row("Highlight", "Spoken word lights up", M::Color, true, 3, 900, hex("#FFE600"),
                   true, true, F::Poppins, 1);
    case S::Box:
        return row("Box", "Spoken word on a colour box", M::Box, true, 3, 800, hex("#8B5CF6"), true,
                   true, F::Poppins, 1);
    case S::OneWord:
        return row("One word", "Big, one word at a time", M::Single, true, 1, 900, white, true,
                   true, F::Poppins, 1);
    case S::Reveal:
        return row("Word by word", "Words appear as they're said", M::Reveal, false, 4, 800,
                   hex("#22C55E"), false, true, F::Poppins, 1);
    case S::Clean:
        return row("Clean", "Minimal phrases, soft shadow", M::Plain, false, 5, 700, white, false,
                   false, F::Poppins, 1);
    case S::Pill: {
        auto s = row("Pill", "Words on a dark strip, easy to read", M::Color, false, 4, 800,
                     hex("#FFE600"), false, false, F::Poppins, 1);
        s.band = true;
        return s;
    }
    case S::Underline:
        return row("Underline", "A colour bar slides under the spoken word", M::Underline, true, 3,
                   900, hex("#EF4444"), true, true, F::Poppins, 1);
    case S::Rainbow: {
        auto s = row("Rainbow", "Every word its own bright colour", M::Color, true, 3, 900,
                     hex("#FFE600"), true, true, F::Poppins, 1);
        s.palette = {hex("#FF4D4D"), hex("#FFE600"), hex("#4ADE80"),
                     hex("#22D3EE"), hex("#A78BFA"), hex("#F472B6")};
        return s;
    }
    case S::Hustle: {
        auto s = row("Hustle", "Big bold words, a new colour each phrase", M::Color, true, 3, 900,
                     hex("#FFE600"), true, true, F::Montserrat, 1.1);
        s.cycle = {hex("#FFE600"), hex("#4ADE80"), hex("#FF4D4D")};
        return s;
    }
    case S::Slam: {
        auto s = row("Slam", "One huge word slams in at a time", M::Single, true, 1, 900, white,
                     false, true, F::Anton, 1.3);
        s.slam = true;
        return s;
    }
    case S::Hype: {
        auto s = row("Hype", "Spoken word slams onto a red box and shakes", M::Box, true, 2, 900,
                     hex("#FF2D55"), false, true, F::Anton, 1.1);
        s.slam = true;
        s.shake = true;
        return s;
    }
    case S::Sticker: {
        auto s = row("Sticker", "Lines on tilted white stickers", M::Color, true, 3, 900,
                     hex("#FF2D55"), true, false, F::Poppins, 1);
        s.sticker = true;
        return s;
    }
    case S::Outline: {
        auto s = row("Outline", "Hollow words, the spoken one fills in", M::Color, true, 3, 900,
                     hex("#FFE600"), true, false, F::Poppins, 1.1);
        s.hollow = true;
        return s;
    }
    case S::Cinematic: {
        auto s = row("Cinematic", "Soft words drift in from a blur", M::Reveal, false, 4, 700,
                     white, false, false, F::Montserrat, 1);
        s.blurIn = true;
        return s;
    }
    case S::Karaoke:
        return row("Karaoke", "Words fill with colour as they're said", M::Karaoke, true, 4, 900,
                   hex("#22D3EE"), false, true, F::Poppins, 1);
    case S::Neon: {
        auto s = row("Neon", "Glowing text, spoken word brightest", M::Color, true, 3, 800,
                     hex("#F472B6"), true, false, F::Poppins, 1);
        s.glow = true;
        return s;
    }
    case S::Beast: {
        auto s = row("Beast", "Huge cartoon words with a punchy tilt", M::Color, true, 2, 900,
                     hex("#4ADE80"), true, true, F::Luckiest, 1.2);
        s.tilt = true;
        return s;
    }
    case S::Bounce: {
        auto s = row("Bounce", "Spoken word jumps up and lands", M::Color, true, 3, 900,
                     hex("#FB923C"), true, true, F::Poppins, 1);
        s.bounce = true;
        return s;
    }
    case S::Highlighter:
        return row("Highlighter", "A marker stroke sweeps behind each word", M::Marker, false, 4,
                   800, hex("#FDE047"), false, true, F::Poppins, 1);
    case S::Typewriter:
        return row("Typewriter", "Letters type out as they're said", M::Typewriter, false, 4, 800,
                   white, false, true, F::System, 1);
    case S::Comic: {
        auto s = row("Comic 3D", "Bold comic letters with a 3D shadow", M::Color, true, 3, 900,
                     hex("#FFE600"), true, true, F::Bangers, 1.15);
        s.extrude = true;
        return s;
    }
    case S::Spotlight: {
        auto s = row("Spotlight", "Only the spoken word is lit", M::Color, true, 3, 900, white,
                     true, false, F::Poppins, 1);
        s.dim = true;
        return s;
    }
    case S::Glitch: {
        auto s = row("Glitch", "Spoken word flickers with a colour split", M::Color, true, 3, 900,
                     white, true, true, F::Anton, 1);
        s.glitch = true;
        return s;
    }
    case S::Creator: {
        auto s = row("Creator", "Key words pop big, with an emoji", M::Color, true, 3, 900,
                     hex("#FFE600"), true, true, F::Poppins, 1.1);
        s.emphasis = true;
        return s;
    }
    case S::Sunset: {
        auto s = row("Sunset", "Words fill pink to orange as they're said", M::Karaoke, true, 3,
                     900, hex("#F472B6"), false, true, F::Poppins, 1);
        s.gradient = {hex("#F472B6"), hex("#FB923C")};
        return s;
    }
    case S::Podcast: {
        auto s = row("Podcast", "A lower-third bar, like a TV interview", M::Color, false, 5, 700,
                     hex("#38BDF8"), false, false, F::Poppins, 1);
        s.band = true;
        s.accentBar = true;
        s.alignLeft = true;
        return s;
    }
    case S::Headline: {
        auto s = row("Headline", "Bold words on a bright banner", M::Color, true, 3, 900,
                     hex("#FFE600"), true, false, F::Poppins, 1);
        s.band = true;
        s.banner = true;
        return s;
    }
    }
    return {};
}

std::string label(CaptionStyle style) {
    return spec(style).label;
}
bool isAnimated(CaptionStyle style) {
    return style != CaptionStyle::Classic;
}

double positionY(CaptionPosition position) {
    switch (position) {
    case CaptionPosition::Bottom:
        return 0.17;
    case CaptionPosition::Middle:
        return 0.42;
    case CaptionPosition::Top:
        return 0.8;
    }
    return 0.17;
}

double sizeScale(CaptionSize size) {
    switch (size) {
    case CaptionSize::Small:
        return 0.78;
    case CaptionSize::Medium:
        return 1.0;
    case CaptionSize::Large:
        return 1.22;
    case CaptionSize::ExtraLarge:
        return 1.45;
    }
    return 1.0;
}

bool isBold(CaptionFontStyle fontStyle) {
    return fontStyle == CaptionFontStyle::Bold || fontStyle == CaptionFontStyle::BoldItalic;
}
bool isItalic(CaptionFontStyle fontStyle) {
    return fontStyle == CaptionFontStyle::Italic || fontStyle == CaptionFontStyle::BoldItalic;
}

QColor hex(std::string_view text) {
    while (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '#') {
        text.remove_suffix(1);
    }
    unsigned long long value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            break;
        }
        // Only the low 24 bits are read; keeping them avoids overflow on long strings.
        value = ((value << 4) | unsigned(digit)) & 0xFFFFFFFFull;
    }
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255.0f,
                            float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f,
                            1.0f);
}

CaptionLook CaptionLook::vertical(CaptionStyle style) {
    CaptionLook look;
    look.style = style;
    look.position = CaptionPosition::Middle;
    return look;
}

QColor CaptionLook::accent() const {
    return highlight ? *highlight : spec(style).color;
}

bool CaptionLook::usesEmphasis() const {
    return emphasis || zoomOnKeyWords || spec(style).emphasis;
}

const std::vector<NamedColor>& classicColors() {
    static const std::vector<NamedColor> colors{
        {"White", QColor::fromRgbF(1, 1, 1, 1)},
        {"Yellow", QColor::fromRgbF(1, 0.9f, 0.1f, 1)},
        {"Cyan", QColor::fromRgbF(0.2f, 0.9f, 1, 1)},
        {"Green", QColor::fromRgbF(0.3f, 0.9f, 0.4f, 1)},
        {"Red", QColor::fromRgbF(1, 0.3f, 0.3f, 1)},
    };
    return colors;
}

} // namespace kestrova::captions
