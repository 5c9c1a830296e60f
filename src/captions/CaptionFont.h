#pragma once
// The caption fonts: registering the bundled font files for this process and turning a font
// choice, a weight and an italic flag into a font. A registered font is used only when the
// font database gives exactly that family and weight back, so fontconfig never substitutes
// a look-alike; anything missing falls back to the system font (Inter) of the weight.

#include "captions/CaptionStyle.h"

#include <QFont>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::captions {

// A font ready to draw: the Qt font and, for a bundled font asked for italic, the slant
// (x grows by `slant` × height above the baseline) that stands in for a missing italic.
struct CaptionFace {
    QFont font;       // sized in whole pixels
    double scale = 1; // the rest of the size: drawn and measured sizes are font × scale
    double slant = 0;
    // The PostScript name of the file the font came from; empty for system and classic fonts.
    std::string postScriptName;
};

// Registers the .ttf/.otf files of the first candidate folder that lists at least one entry:
// $KESTROVA_FONT_DIR, resources/Fonts beside the executable, ../share/kestrova/Fonts, and
// the source tree's resources/Fonts. Needs a QGuiApplication. Call once at start; a
// missing folder or a file that does not load is ignored.
void registerBundled();
// The same for one given list of folders (tests).
void registerBundled(const std::vector<std::filesystem::path>& candidates);

// The PostScript name a bundled choice asks for at this weight; empty for other fonts.
std::string postScriptName(CaptionFont font, int weight);
// True when the font file of that PostScript name was registered.
bool isRegistered(const std::string& postScriptName);

// The font for `font` at `size` pixels, weight on the 100-900 scale. Never fails.
CaptionFace makeFace(CaptionFont font, double size, int weight, bool italic);
// The system font rule: Inter at the weight (Black, ExtraBold, Bold, DemiBold, Medium).
CaptionFace systemFace(double size, int weight, bool italic);

// The twelve classic fonts, in table order, that are installed (exact family); read anew.
std::vector<CaptionFont> installedClassicFonts();

} // namespace kestrova::captions
