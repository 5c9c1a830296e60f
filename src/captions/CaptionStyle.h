#pragma once
// The caption looks: 28 styles with their fixed rows, the font choices, sizes, positions
// and the look a video is rendered with. Plain values, safe from any thread. Raw values
// (style case names, font display names) are what the agent tools accept.

#include <QColor>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::captions {

enum class CaptionFont {
    Auto,
    System,
    Poppins,
    Baloo,
    Montserrat,
    Anton,
    Bebas,
    Luckiest,
    Bangers,
    Arial,
    Impact,
    Georgia,
    Times,
    Verdana,
    Trebuchet,
    Tahoma,
    Courier,
    Comic,
    Lucida,
    Palatino,
    Garamond,
};

enum class CaptionMode {
    Color = 1,
    Box,
    Single,
    Reveal,
    Plain,
    Underline,
    Karaoke,
    Marker,
    Typewriter
};

enum class CaptionStyle {
    Classic,
    Highlight,
    Box,
    OneWord,
    Reveal,
    Clean,
    Pill,
    Underline,
    Rainbow,
    Hustle,
    Slam,
    Hype,
    Sticker,
    Outline,
    Cinematic,
    Karaoke,
    Neon,
    Beast,
    Bounce,
    Highlighter,
    Typewriter,
    Comic,
    Spotlight,
    Glitch,
    Creator,
    Sunset,
    Podcast,
    Headline,
};

enum class CaptionPosition { Bottom, Middle, Top };
enum class CaptionSize { Small, Medium, Large, ExtraLarge };
enum class CaptionFontStyle { Bold, Normal, Italic, BoldItalic };

// One row of the style table.
struct CaptionStyleSpec {
    std::string label;
    std::string hint;
    CaptionMode mode = CaptionMode::Color;
    bool uppercase = false;
    int wordsPerLine = 3;
    int weight = 900;
    QColor color = Qt::white;
    bool pop = false;
    bool outline = false;
    CaptionFont font = CaptionFont::Poppins;
    double sizeBoost = 1;
    bool band = false;
    bool sticker = false;
    bool hollow = false;
    bool slam = false;
    bool shake = false;
    bool blurIn = false;
    bool glow = false;
    bool tilt = false;
    bool bounce = false;
    bool extrude = false;
    bool dim = false;
    bool glitch = false;
    bool emphasis = false;
    bool banner = false;
    bool accentBar = false;
    bool alignLeft = false;
    std::vector<QColor> palette{};
    std::vector<QColor> cycle{};
    std::vector<QColor> gradient{};
    // What sets the plain subtitle look apart from the animated ones.
    bool isAnimated = true;
    // A cue is one page, its lines joined, instead of pages of `wordsPerLine` words.
    bool pagePerCue = false;
    // A page grows into place over its first 0.18 s (never in single-word mode).
    bool pagePopsIn = true;
    // A factor on the base font size besides `sizeBoost`.
    double textScale = 1;
    // Line height as a multiple of the face's ascent plus descent.
    double lineSpacing = 1.08;
    // Three or more wrapped lines without a forced break become two even halves.
    bool evensOutLines = false;
    // Each line sits on a soft dark rounded box.
    bool softBox = false;
    // Words take the text colour, a translation line a contrasting one, and nothing is
    // highlighted.
    bool contrastingTranslation = false;
};

// Every case in declaration order.
const std::vector<CaptionFont>& allFonts();
const std::vector<CaptionStyle>& allStyles();
const std::vector<CaptionPosition>& allPositions();
const std::vector<CaptionSize>& allSizes();
const std::vector<CaptionFontStyle>& allFontStyles();

// Raw values and their exact, case-sensitive lookups (absent for any other text).
std::string rawValue(CaptionFont font);
std::string rawValue(CaptionStyle style);
std::string rawValue(CaptionPosition position);
std::string rawValue(CaptionSize size);
std::string rawValue(CaptionFontStyle fontStyle);
std::optional<CaptionFont> fontNamed(std::string_view raw);
std::optional<CaptionStyle> styleNamed(std::string_view raw);
std::optional<CaptionPosition> positionNamed(std::string_view raw);
std::optional<CaptionSize> sizeNamed(std::string_view raw);
std::optional<CaptionFontStyle> fontStyleNamed(std::string_view raw);

// The family looked up: the raw value, except "Baloo 2" for the Hindi display font.
std::string familyName(CaptionFont font);
// The eight display choices offered first.
const std::vector<CaptionFont>& displayFonts();
bool isDisplay(CaptionFont font);
bool isClassic(CaptionFont font);

// A fresh row on every call.
CaptionStyleSpec spec(CaptionStyle style);
std::string label(CaptionStyle style);
bool isAnimated(CaptionStyle style);

// Vertical centre of the caption block, a fraction of the height from the bottom.
double positionY(CaptionPosition position);
double sizeScale(CaptionSize size);
bool isBold(CaptionFontStyle fontStyle);
bool isItalic(CaptionFontStyle fontStyle);

// "#RRGGBB" (the "#" optional) as an opaque sRGB colour; what does not scan is black.
QColor hex(std::string_view text);

struct CaptionLook {
    CaptionStyle style = CaptionStyle::Highlight;
    CaptionFont font = CaptionFont::Auto;
    CaptionFontStyle fontStyle = CaptionFontStyle::Bold;
    std::optional<QColor> highlight{};
    QColor textColor = Qt::white;
    CaptionSize size = CaptionSize::Medium;
    CaptionPosition position = CaptionPosition::Bottom;
    bool zoomOnKeyWords = false;
    bool progressBar = false;
    bool hookTitle = false;
    bool emphasis = false;

    // The preset of 9:16 videos: the default look with `style`, in the middle.
    static CaptionLook vertical(CaptionStyle style);
    // The highlight colour when chosen, else the style's colour.
    QColor accent() const;
    // Key words are to be marked before rendering.
    bool usesEmphasis() const;
    bool operator==(const CaptionLook&) const = default;
};

struct NamedColor {
    std::string name;
    QColor color;
};
// White, Yellow, Cyan, Green, Red: the text colours offered by the look editor.
const std::vector<NamedColor>& classicColors();

// Colours that look the same: in sRGB, red, green and blue differ by less than 0.06 in sum
// (alpha not compared). An invalid colour is close to nothing.
bool isClose(const QColor& a, const QColor& b);

} // namespace kestrova::captions
