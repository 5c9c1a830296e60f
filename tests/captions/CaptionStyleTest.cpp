/*
 * Checks the named tables behind caption styles and the choice of a concrete font face for a given
 * weight, size and slant. The plain tests map stored names to enum values and back, parse colours
 * and compare whole looks. Tests on the CaptionFontTest fixture call registerBundled before asking
 * for a bundled face, since an unregistered one comes back as Inter. Registered fonts can outlast
 * the test that loaded them, so the check for an absent font first records whether it was already
 * there.
 */
#include "captions/CaptionStyle.h"
#include "captions/CaptionFont.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::captions {
namespace {

namespace fs = std::filesystem;

TEST(CaptionStyle, LookupsAreExactRawValues) {
    // The raw value is the lookup key and can differ from both the enumerator and the family name
    // handed to the font system: "Baloo (Hindi)" finds Baloo, whose family is "Baloo 2", and
    // Lucida goes by "Menlo" in both roles. Lookups are case-sensitive, so "baloo" finds nothing.
    EXPECT_EQ(fontNamed("Baloo (Hindi)"), CaptionFont::Baloo);
    EXPECT_EQ(familyName(CaptionFont::Baloo), "Baloo 2");
    EXPECT_EQ(fontNamed("baloo"), std::nullopt);
    EXPECT_EQ(fontNamed("Menlo"), CaptionFont::Lucida);
    EXPECT_EQ(familyName(CaptionFont::Lucida), "Menlo");
    EXPECT_EQ(styleNamed("oneWord"), CaptionStyle::OneWord);
    EXPECT_EQ(styleNamed("OneWord"), std::nullopt);
    EXPECT_EQ(positionNamed("Top"), CaptionPosition::Top);
    EXPECT_EQ(sizeNamed("XL"), CaptionSize::ExtraLarge);
    EXPECT_EQ(fontStyleNamed("Bold Italic"), CaptionFontStyle::BoldItalic);
    ASSERT_EQ(allStyles().size(), 28u);
    ASSERT_EQ(allFonts().size(), 21u);
    // The round trip fails if a style is left out of the lookup or if two styles share a raw
    // value, because the shared text can only lead back to one of them.
    for (const CaptionStyle style : allStyles()) {
        EXPECT_EQ(styleNamed(rawValue(style)), style);
    }
    for (const CaptionFont font : allFonts()) {
        EXPECT_EQ(fontNamed(rawValue(font)), font);
    }
    EXPECT_EQ(displayFonts().size(), 8u);
    EXPECT_FALSE(isDisplay(CaptionFont::Auto));
    EXPECT_TRUE(isDisplay(CaptionFont::Bangers));
    EXPECT_FALSE(isDisplay(CaptionFont::Arial));
}

TEST(CaptionStyle, HexColours) {
    struct Case {
        const char* text;
        int red, green, blue;
    };
    // The leading # is optional. A non-hex character turns the whole text into opaque black, while
    // a short text is read as one number: #12 is 0x000012, so only blue is set, to 18.
    for (const Case c :
         {Case{"#FF4D4D", 255, 77, 77}, Case{"FF4D4D", 255, 77, 77}, Case{"#FFE600", 255, 230, 0},
          Case{"#zz1234", 0, 0, 0}, Case{"", 0, 0, 0}, Case{"#12", 0, 0, 0x12}}) {
        SCOPED_TRACE(c.text);
        const QColor color = hex(c.text);
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(CaptionStyle, RowsCarryTheirEffects) {
    EXPECT_EQ(spec(CaptionStyle::Creator).label, "Creator");
    EXPECT_TRUE(spec(CaptionStyle::Creator).emphasis);
    EXPECT_EQ(spec(CaptionStyle::Hype).wordsPerLine, 2);
    EXPECT_TRUE(spec(CaptionStyle::Hype).slam && spec(CaptionStyle::Hype).shake);
    EXPECT_EQ(spec(CaptionStyle::Sunset).gradient.size(), 2u);
    EXPECT_EQ(spec(CaptionStyle::Rainbow).palette.size(), 6u);
    EXPECT_TRUE(spec(CaptionStyle::Podcast).alignLeft && spec(CaptionStyle::Podcast).accentBar);
    EXPECT_EQ(spec(CaptionStyle::Comic).font, CaptionFont::Bangers);
    EXPECT_DOUBLE_EQ(spec(CaptionStyle::Slam).sizeBoost, 1.3);
    EXPECT_FALSE(isAnimated(CaptionStyle::Classic));
    EXPECT_TRUE(isAnimated(CaptionStyle::Clean));
}

TEST(CaptionLook, DefaultsAccentAndEquality) {
    const CaptionLook look;
    EXPECT_EQ(look.accent(), hex("#FFE600"));
    CaptionLook red;
    red.highlight = QColor(Qt::red);
    EXPECT_EQ(red.accent(), QColor(Qt::red));
    EXPECT_NE(look, red);

    // Comparing whole looks proves that vertical() sets the style and the middle position and
    // leaves the other compared fields at their defaults.
    CaptionLook expected;
    expected.style = CaptionStyle::Hustle;
    expected.position = CaptionPosition::Middle;
    EXPECT_EQ(CaptionLook::vertical(CaptionStyle::Hustle), expected);

    CaptionLook creator;
    creator.style = CaptionStyle::Creator;
    EXPECT_TRUE(creator.usesEmphasis());
    CaptionLook zoom;
    zoom.zoomOnKeyWords = true;
    EXPECT_TRUE(zoom.usesEmphasis());
    EXPECT_FALSE(look.usesEmphasis());

    // Equality goes by the colour's value, so setting the default white explicitly does not make a
    // look count as changed.
    CaptionLook whiteAgain;
    whiteAgain.textColor = QColor::fromRgbF(1, 1, 1, 1);
    EXPECT_EQ(look, whiteAgain);
    EXPECT_EQ(classicColors()[1].name, "Yellow");
}

class CaptionFontTest : public ::testing::Test {
protected:
    static bool haveFonts() {
        // One known file stands for the whole folder; tests that need the real faces skip
        // themselves when it is absent.
        return fs::exists(fs::path(KESTROVA_TEST_FONTS_DIR) / "Poppins_900Black.ttf");
    }
};

TEST_F(CaptionFontTest, BundledFacesByWeightWithSlantForItalic) {
    if (!haveFonts()) {
        GTEST_SKIP() << "caption fonts are not installed";
    }
    registerBundled({fs::path(KESTROVA_TEST_FONTS_DIR)});
    EXPECT_EQ(postScriptName(CaptionFont::Poppins, 900), "Poppins-Black");
    EXPECT_EQ(postScriptName(CaptionFont::Poppins, 800), "Poppins-ExtraBold");
    // Montserrat at 850 lies between ExtraBold (800) and Black (900) and takes the lighter face,
    // not the heavier.
    EXPECT_EQ(postScriptName(CaptionFont::Montserrat, 850), "Montserrat-ExtraBold");
    EXPECT_EQ(postScriptName(CaptionFont::Baloo, 600), "Baloo2-SemiBold");

    const CaptionFace black = makeFace(CaptionFont::Poppins, 50, 900, false);
    EXPECT_EQ(black.postScriptName, "Poppins-Black");
    EXPECT_EQ(black.font.family(), "Poppins");
    EXPECT_DOUBLE_EQ(black.slant, 0);
    const CaptionFace italic = makeFace(CaptionFont::Poppins, 50, 800, true);
    EXPECT_EQ(italic.postScriptName, "Poppins-ExtraBold");
    // Bundled faces get their italic from a slant of 0.2, and the font's own italic flag stays
    // off, so the text is not slanted twice.
    EXPECT_DOUBLE_EQ(italic.slant, 0.2);
    EXPECT_FALSE(italic.font.italic());
    const CaptionFace hindi = makeFace(CaptionFont::Baloo, 50, 800, false);
    EXPECT_EQ(hindi.font.family(), "Baloo 2");
    // Fractional sizes are kept through the face's scale.
    EXPECT_NEAR(black.font.pixelSize() * black.scale, 50, 1e-9);
    // QFont holds pixel sizes as whole numbers, so the remainder has to live in scale: with a
    // pixel size of 99, scale would be 99.36 / 99, about 1.0036. Code that draws or measures with
    // the font alone would get the wrong size.
    const CaptionFace fractional = makeFace(CaptionFont::Poppins, 99.36, 900, false);
    EXPECT_NEAR(fractional.font.pixelSize() * fractional.scale, 99.36, 1e-9);
}

TEST_F(CaptionFontTest, OnlyTheFirstListedFolderIsRegisteredAndMissingFontsFallBack) {
    if (!haveFonts()) {
        GTEST_SKIP() << "caption fonts are not installed";
    }
    const bool antonBefore = isRegistered("Anton-Regular");
    const test::ScratchDir scratch;
    const fs::path empty = scratch / "empty";
    const fs::path one = scratch / "one";
    fs::create_directories(empty);
    fs::create_directories(one);
    // The copy's upper-case extension checks that font files are found whatever the case of .ttf.
    fs::copy_file(fs::path(KESTROVA_TEST_FONTS_DIR) / "BebasNeue_400Regular.ttf",
                  one / "BebasNeue_400Regular.TTF");
    // The missing and the empty folder are passed over, and the search ends at the first folder
    // that holds a font. If the last folder were loaded too, Anton would turn up as registered
    // below.
    registerBundled({scratch / "missing", empty, one, fs::path(KESTROVA_TEST_FONTS_DIR)});
    EXPECT_TRUE(isRegistered("BebasNeue-Regular"));
    if (!antonBefore) {
        EXPECT_FALSE(isRegistered("Anton-Regular"));
        const CaptionFace anton = makeFace(CaptionFont::Anton, 40, 900, false);
        EXPECT_EQ(anton.font.family(), "Inter");
        EXPECT_EQ(anton.font.weight(), QFont::Black);
        // An empty PostScript name is how a caller can tell that the fallback family was used; the
        // requested weight still carries over to it.
        EXPECT_TRUE(anton.postScriptName.empty());
    }
}

TEST_F(CaptionFontTest, SystemAndClassicFontsFollowTheWeightRule) {
    // In-between weights go down to the next named one: 850 gives ExtraBold (800) and 650 gives
    // DemiBold (600). Unlike bundled faces, the system font uses QFont's italic flag.
    EXPECT_EQ(makeFace(CaptionFont::System, 30, 900, false).font.weight(), QFont::Black);
    EXPECT_EQ(makeFace(CaptionFont::Auto, 30, 850, false).font.weight(), QFont::ExtraBold);
    EXPECT_EQ(makeFace(CaptionFont::System, 30, 650, false).font.weight(), QFont::DemiBold);
    EXPECT_EQ(makeFace(CaptionFont::System, 30, 500, true).font.weight(), QFont::Medium);
    EXPECT_TRUE(makeFace(CaptionFont::System, 30, 500, true).font.italic());
    // Menlo is not installed here: the exact-family check refuses fontconfig's stand-in.
    const CaptionFace menlo = makeFace(CaptionFont::Lucida, 30, 700, false);
    EXPECT_EQ(menlo.font.family(), "Inter");
    // Which classic fonts exist depends on the machine; with none installed the loop has nothing
    // to check and the test still passes.
    for (const CaptionFont font : installedClassicFonts()) {
        EXPECT_TRUE(isClassic(font));
        EXPECT_EQ(makeFace(font, 30, 700, false).font.family(),
                  QString::fromStdString(familyName(font)));
    }
}

} // namespace
} // namespace kestrova::captions
