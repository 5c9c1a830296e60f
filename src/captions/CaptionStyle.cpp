/*
 * Maps the caption enums to and from text and turns a style into the full set of values that
 * describes it. Constant tables near the top serve both directions of the text mapping and also
 * fix the order of the lists of cases. A style's description is built by one dispatching function,
 * which hands the style to one of four helpers, and the questions about a style or look below go
 * through it. The only state is a few function-local lists, built on first use and constant
 * afterwards, so calls can come in any order and from several threads.
 */
#include "captions/CaptionStyle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kestrova::captions {
namespace {

// Linear search by exact, case-sensitive text; the first matching row wins, so names within one
// table have to stay unique for text and value to round-trip.
template <typename E, size_t N>
std::optional<E> lookup(const std::array<std::pair<E, const char*>, N>& table,
                        std::string_view raw) {
    for (const auto& [value, name] : table) {
        if (raw == name) {
            return value;
        }
    }
    // Unknown or empty text ends here, as no table holds an empty name; callers get an absent
    // value and choose their own fallback.
    return std::nullopt;
}

// The reverse of lookup() over the same table, so a name written by one is read back by the other.
template <typename E, size_t N>
std::string nameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) {
            return name;
        }
    }
    // Reached only by a value without a row, such as an enumerator added without extending its
    // table; the result is then an empty string, not an error.
    return {};
}

// Copies the values in row order, so reordering a table also reorders the list its public function
// returns.
template <typename E, size_t N>
std::vector<E> casesOf(const std::array<std::pair<E, const char*>, N>& table) {
    std::vector<E> cases;
    for (const auto& entry : table) {
        cases.push_back(entry.first);
    }
    return cases;
}

using F = CaptionFont;
// These strings are both the raw values that fontNamed() accepts and, apart from Baloo, the family
// names from familyName(). A string may differ from its enumerator, as with Lucida and "Menlo", so
// changing one changes the font asked for as well as the text. The count in the array type must
// match the rows: too many rows do not compile, while too few leave entries with a null name that
// lookup() would then compare against.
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
// Identifiers rather than display text: S::Reveal is "reveal" here while its label in the spec is
// "Word by word". Changing an identifier makes text that holds the old one come back absent from
// styleNamed(). A new style needs a row here with the count raised, a case in spec() and a case in
// the helper that spec() picks.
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

// The raw value is the short form, so sizeNamed("XL") gives ExtraLarge and sizeNamed("Large")
// gives nothing.
constexpr std::array<std::pair<CaptionSize, const char*>, 4> kSizes{{
    {CaptionSize::Small, "S"},
    {CaptionSize::Medium, "M"},
    {CaptionSize::Large, "L"},
    {CaptionSize::ExtraLarge, "XL"},
}};

// Bold Italic contains a space, and lookup() compares the whole string, so "BoldItalic" is not
// recognised.
constexpr std::array<std::pair<CaptionFontStyle, const char*>, 4> kFontStyles{{
    {CaptionFontStyle::Bold, "Bold"},
    {CaptionFontStyle::Normal, "Normal"},
    {CaptionFontStyle::Italic, "Italic"},
    {CaptionFontStyle::BoldItalic, "Bold Italic"},
}};

} // namespace

// The reference stays valid for the rest of the program, so callers may keep it; the same holds
// for the four lists below.
const std::vector<CaptionFont>& allFonts() {
    // Built on the first call, which the language makes safe when several threads arrive together.
    // The table is constexpr, so this also works while other globals are still being initialised.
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

// The overloads are picked by enum type, and each has a matching ...Named() function that reads
// its own table.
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
// The match is exact for this and the four functions below: styleNamed("oneWord") gives
// S::OneWord, but styleNamed("oneword") is absent.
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

// Baloo is the one font whose raw value, "Baloo (Hindi)", is not its family name. Keeping the
// exception here lets the raw value stay as it is for fontNamed().
std::string familyName(CaptionFont font) {
    return font == CaptionFont::Baloo ? std::string("Baloo 2") : rawValue(font);
}

// A hand-kept subset of the fonts, in its own order rather than taken from kFonts; a font added to
// the table does not join it by itself. Auto is not in it.
const std::vector<CaptionFont>& displayFonts() {
    static const std::vector<CaptionFont> fonts{F::System, F::Poppins, F::Baloo,    F::Montserrat,
                                                F::Anton,  F::Bebas,   F::Luckiest, F::Bangers};
    return fonts;
}

// Searches displayFonts(), so the list and this test cannot disagree.
bool isDisplay(CaptionFont font) {
    const auto& fonts = displayFonts();
    return std::find(fonts.begin(), fonts.end(), font) != fonts.end();
}

// Compares enumerator values, so the answer depends on the order in which CaptionFont declares
// them: Arial and whatever is declared after it. A font inserted after Arial in the enum becomes
// classic without any change here.
bool isClassic(CaptionFont font) {
    return font >= CaptionFont::Arial;
}

namespace {

using M = CaptionMode;

// Styles set apart only by how they mark the spoken word: no effect flag, no colour list.
CaptionStyleSpec markingStyle(CaptionStyle style) {
    // Designated initialisers must follow the order in which CaptionStyleSpec declares its fields,
    // here and in the other helpers. A field left out takes the default given in the struct, so
    // changing such a default changes the styles that do not name the field.
    const QColor white = Qt::white;
    // clang-format off
    switch (style) {
    // The style that departs furthest from the defaults: the only one with isAnimated false, a
    // whole cue per page, and text at 0.78 of the size on a soft box.
    case S::Classic:
        return {.label = "Classic", .hint = "Plain subtitles on a soft dark box",
                .mode = M::Plain, .uppercase = false, .wordsPerLine = 8, .weight = 700,
                .color = white, .pop = false, .outline = false,
                .font = F::System, .sizeBoost = 1, .isAnimated = false, .pagePerCue = true,
                .pagePopsIn = false, .textScale = 0.78, .lineSpacing = 1.15, .evensOutLines = true,
                .softBox = true, .contrastingTranslation = true};
    case S::Highlight:
        return {.label = "Highlight", .hint = "Spoken word lights up",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    case S::Box:
        return {.label = "Box", .hint = "Spoken word on a colour box",
                .mode = M::Box, .uppercase = true, .wordsPerLine = 3, .weight = 800,
                .color = hex("#8B5CF6"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    // Single mode goes together with one word per line, here and in Slam.
    case S::OneWord:
        return {.label = "One word", .hint = "Big, one word at a time",
                .mode = M::Single, .uppercase = true, .wordsPerLine = 1, .weight = 900,
                .color = white, .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    case S::Reveal:
        return {.label = "Word by word", .hint = "Words appear as they're said",
                .mode = M::Reveal, .uppercase = false, .wordsPerLine = 4, .weight = 800,
                .color = hex("#22C55E"), .pop = false, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    // Clean shares Plain mode with Classic but not its box, cue-sized pages or smaller text; like
    // Classic it turns off the page's pop-in.
    case S::Clean:
        return {.label = "Clean", .hint = "Minimal phrases, soft shadow",
                .mode = M::Plain, .uppercase = false, .wordsPerLine = 5, .weight = 700,
                .color = white, .pop = false, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .pagePopsIn = false};
    case S::Underline:
        return {.label = "Underline", .hint = "A colour bar slides under the spoken word",
                .mode = M::Underline, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#EF4444"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    case S::Karaoke:
        return {.label = "Karaoke", .hint = "Words fill with colour as they're said",
                .mode = M::Karaoke, .uppercase = true, .wordsPerLine = 4, .weight = 900,
                .color = hex("#22D3EE"), .pop = false, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    case S::Highlighter:
        return {.label = "Highlighter", .hint = "A marker stroke sweeps behind each word",
                .mode = M::Marker, .uppercase = false, .wordsPerLine = 4, .weight = 800,
                .color = hex("#FDE047"), .pop = false, .outline = true,
                .font = F::Poppins, .sizeBoost = 1};
    case S::Typewriter:
        return {.label = "Typewriter", .hint = "Letters type out as they're said",
                .mode = M::Typewriter, .uppercase = false, .wordsPerLine = 4, .weight = 800,
                .color = white, .pop = false, .outline = true,
                .font = F::System, .sizeBoost = 1};
    // A style that belongs to another helper falls through to an empty spec without any error, so
    // the case lists in spec() and in the helpers have to agree.
    default:
        break;
    }
    // clang-format on
    return {};
}

// Styles that set each line on a strip, a sticker or a banner.
CaptionStyleSpec lineBackgroundStyle(CaptionStyle style) {
    // clang-format off
    switch (style) {
    case S::Pill:
        return {.label = "Pill", .hint = "Words on a dark strip, easy to read",
                .mode = M::Color, .uppercase = false, .wordsPerLine = 4, .weight = 800,
                .color = hex("#FFE600"), .pop = false, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .band = true};
    // The sticker has a flag of its own and leaves band unset, unlike the other three styles in
    // this group.
    case S::Sticker:
        return {.label = "Sticker", .hint = "Lines on tilted white stickers",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FF2D55"), .pop = true, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .sticker = true};
    // Builds on the same band as Pill, adding an accent bar and left-aligned lines.
    case S::Podcast:
        return {.label = "Podcast", .hint = "A lower-third bar, like a TV interview",
                .mode = M::Color, .uppercase = false, .wordsPerLine = 5, .weight = 700,
                .color = hex("#38BDF8"), .pop = false, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .band = true,
                .accentBar = true, .alignLeft = true};
    // The banner flag is set on top of band, not instead of it.
    case S::Headline:
        return {.label = "Headline", .hint = "Bold words on a bright banner",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .band = true, .banner = true};
    default:
        break;
    }
    // clang-format on
    return {};
}

// Styles whose spoken word moves: slams in, shakes, drifts from a blur, jumps or flickers.
CaptionStyleSpec motionStyle(CaptionStyle style) {
    const QColor white = Qt::white;
    // clang-format off
    switch (style) {
    // The word already slams in, so pop is off; 1.3 is the largest size boost of all the styles.
    case S::Slam:
        return {.label = "Slam", .hint = "One huge word slams in at a time",
                .mode = M::Single, .uppercase = true, .wordsPerLine = 1, .weight = 900,
                .color = white, .pop = false, .outline = true,
                .font = F::Anton, .sizeBoost = 1.3, .slam = true};
    // The only style with two motion flags, slam and shake, on top of Box mode.
    case S::Hype:
        return {.label = "Hype", .hint = "Spoken word slams onto a red box and shakes",
                .mode = M::Box, .uppercase = true, .wordsPerLine = 2, .weight = 900,
                .color = hex("#FF2D55"), .pop = false, .outline = true,
                .font = F::Anton, .sizeBoost = 1.1, .slam = true, .shake = true};
    case S::Cinematic:
        return {.label = "Cinematic", .hint = "Soft words drift in from a blur",
                .mode = M::Reveal, .uppercase = false, .wordsPerLine = 4, .weight = 700,
                .color = white, .pop = false, .outline = false,
                .font = F::Montserrat, .sizeBoost = 1, .blurIn = true};
    case S::Bounce:
        return {.label = "Bounce", .hint = "Spoken word jumps up and lands",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FB923C"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1, .bounce = true};
    case S::Glitch:
        return {.label = "Glitch", .hint = "Spoken word flickers with a colour split",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = white, .pop = true, .outline = true,
                .font = F::Anton, .sizeBoost = 1, .glitch = true};
    default:
        break;
    }
    // clang-format on
    return {};
}

// Styles that draw the words apart: colours from a list, hollow, glow, a tilted page, a 3D
// shadow, the others dimmed, key words enlarged.
CaptionStyleSpec wordLookStyle(CaptionStyle style) {
    const QColor white = Qt::white;
    // clang-format off
    switch (style) {
    // The colours sit in palette, a separate field from the cycle that Hustle uses. The single
    // colour is still set, because CaptionLook::accent() reads that and not the lists.
    case S::Rainbow:
        return {.label = "Rainbow", .hint = "Every word its own bright colour",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1,
                .palette = {hex("#FF4D4D"), hex("#FFE600"), hex("#4ADE80"), hex("#22D3EE"),
                            hex("#A78BFA"), hex("#F472B6")}};
    case S::Hustle:
        return {.label = "Hustle", .hint = "Big bold words, a new colour each phrase",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = true,
                .font = F::Montserrat, .sizeBoost = 1.1,
                .cycle = {hex("#FFE600"), hex("#4ADE80"), hex("#FF4D4D")}};
    case S::Outline:
        return {.label = "Outline", .hint = "Hollow words, the spoken one fills in",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = false,
                .font = F::Poppins, .sizeBoost = 1.1, .hollow = true};
    case S::Neon:
        return {.label = "Neon", .hint = "Glowing text, spoken word brightest",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 800,
                .color = hex("#F472B6"), .pop = true, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .glow = true};
    case S::Beast:
        return {.label = "Beast", .hint = "Huge cartoon words with a punchy tilt",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 2, .weight = 900,
                .color = hex("#4ADE80"), .pop = true, .outline = true,
                .font = F::Luckiest, .sizeBoost = 1.2, .tilt = true};
    case S::Comic:
        return {.label = "Comic 3D", .hint = "Bold comic letters with a 3D shadow",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = true,
                .font = F::Bangers, .sizeBoost = 1.15, .extrude = true};
    case S::Spotlight:
        return {.label = "Spotlight", .hint = "Only the spoken word is lit",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = white, .pop = true, .outline = false,
                .font = F::Poppins, .sizeBoost = 1, .dim = true};
    // The only style that turns emphasis on by itself, which CaptionLook::usesEmphasis() picks up.
    case S::Creator:
        return {.label = "Creator", .hint = "Key words pop big, with an emoji",
                .mode = M::Color, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#FFE600"), .pop = true, .outline = true,
                .font = F::Poppins, .sizeBoost = 1.1, .emphasis = true};
    // Karaoke mode with a gradient; its first stop repeats the style's single colour, so the
    // accent matches the start of the fill.
    case S::Sunset:
        return {.label = "Sunset", .hint = "Words fill pink to orange as they're said",
                .mode = M::Karaoke, .uppercase = true, .wordsPerLine = 3, .weight = 900,
                .color = hex("#F472B6"), .pop = false, .outline = true,
                .font = F::Poppins, .sizeBoost = 1, .gradient = {hex("#F472B6"), hex("#FB923C")}};
    default:
        break;
    }
    // clang-format on
    return {};
}

} // namespace

// Builds a new spec on each call, lists included, so code that needs several fields should keep
// the result instead of calling again. The switch has no default case, which lets a compiler's
// switch warning point at an enumerator nobody listed; such a value would get an empty spec.
CaptionStyleSpec spec(CaptionStyle style) {
    // clang-format off
    switch (style) {
    case S::Classic: case S::Highlight: case S::Box: case S::OneWord: case S::Reveal: case S::Clean:
    case S::Underline: case S::Karaoke: case S::Highlighter: case S::Typewriter:
        return markingStyle(style);
    case S::Pill: case S::Sticker: case S::Podcast: case S::Headline:
        return lineBackgroundStyle(style);
    case S::Slam: case S::Hype: case S::Cinematic: case S::Bounce: case S::Glitch:
        return motionStyle(style);
    case S::Rainbow: case S::Hustle: case S::Outline: case S::Neon: case S::Beast: case S::Comic:
    case S::Spotlight: case S::Creator: case S::Sunset:
        return wordLookStyle(style);
    }
    // clang-format on
    return {};
}

std::string label(CaptionStyle style) {
    return spec(style).label;
}
// Read from the spec, so a new style is answered for by its own entry or by the struct's default.
bool isAnimated(CaptionStyle style) {
    return spec(style).isAnimated;
}

// Fractions that grow from Bottom to Top, so they count upwards like the renderer's y-up
// positions. On a height of 1000, Middle stands for 420 above the bottom edge.
double positionY(CaptionPosition position) {
    switch (position) {
    case CaptionPosition::Bottom:
        return 0.17;
    case CaptionPosition::Middle:
        return 0.42;
    case CaptionPosition::Top:
        return 0.8;
    }
    // Only a value outside the enumerators, such as one cast from a number, gets here; it is
    // treated as Bottom.
    return 0.17;
}

// A factor with Medium as the neutral 1.0: a size of 50 becomes 39 for Small and 72.5 for
// ExtraLarge. An unlisted value counts as Medium.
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

// BoldItalic answers true here and in isItalic(), so the two together tell the four font styles
// apart.
bool isBold(CaptionFontStyle fontStyle) {
    return fontStyle == CaptionFontStyle::Bold || fontStyle == CaptionFontStyle::BoldItalic;
}
bool isItalic(CaptionFontStyle fontStyle) {
    return fontStyle == CaptionFontStyle::Italic || fontStyle == CaptionFontStyle::BoldItalic;
}

// Reads RRGGBB text into an opaque colour and never fails: "#FFE600" gives red 255, green 230,
// blue 0, and text without digits gives black. Three-digit shorthand is not expanded, so "#FFF" is
// the number 0x000FFF, that is red 0, green 15, blue 255. With eight digits the first pair has no
// effect, and alpha is 1 regardless.
QColor hex(std::string_view text) {
    while (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    // Marks are stripped from both ends and in any number; one in the middle ends the number like
    // any other character that is not a digit.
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
        // Parsing stops at the first character that is not a hex digit and keeps what came before,
        // so "12zz" reads as 0x12, a dark blue.
        if (digit < 0) {
            break;
        }
        // Only the low 24 bits are read; keeping them avoids overflow on long strings.
        value = ((value << 4) | unsigned(digit)) & 0xFFFFFFFFull;
    }
    // Takes bits 16 to 23 as red, 8 to 15 as green and 0 to 7 as blue, each divided by 255 to
    // reach the 0 to 1 range that fromRgbF expects.
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255.0f,
                            float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f,
                            1.0f);
}

// Sets just the style and a Middle position; everything else in the look keeps its default.
CaptionLook CaptionLook::vertical(CaptionStyle style) {
    CaptionLook look;
    look.style = style;
    look.position = CaptionPosition::Middle;
    return look;
}

// The look's own highlight wins over the style's colour. Palette, cycle and gradient are not
// consulted, so a Rainbow look without a highlight answers #FFE600.
QColor CaptionLook::accent() const {
    return highlight ? *highlight : spec(style).color;
}

// Any one of the three is enough, so clearing both flags of a Creator look still leaves emphasis
// on. The flags come first because the spec is only built when both are off.
bool CaptionLook::usesEmphasis() const {
    return emphasis || zoomOnKeyWords || spec(style).emphasis;
}

// Components are fractions, not bytes, so they need not equal a hex colour exactly; isClose()
// compares with some tolerance.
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

// Adds up the differences of red, green and blue and ignores alpha. The limit of 0.06 is about 15
// steps of 255 over the three channels together: #FF4D4D is close to the classic Red at roughly
// 0.004, while #FFE600 misses the classic Yellow because blue alone differs by 0.1.
bool isClose(const QColor& a, const QColor& b) {
    // An invalid colour is close to nothing, not even to another invalid one.
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    // Either colour may be held in another model such as HSV; converting both first makes the
    // channels comparable.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return std::abs(x.redF() - y.redF()) + std::abs(x.greenF() - y.greenF()) +
               std::abs(x.blueF() - y.blueF()) <
           0.06f;
}

} // namespace kestrova::captions
