/*
 * Registers font files with Qt and turns a caption font choice into a drawable face. Registration
 * reads each file's PostScript name, family and weight into one process-wide map. makeFace()
 * derives a PostScript name from the choice, looks it up in that map and asks Qt for the recorded
 * family and weight. Registration therefore has to run first, otherwise bundled choices come out
 * as the system font. Each access to the map takes the same mutex.
 */
#include "captions/CaptionFont.h"

#include "core/Log.h"
#include "core/Strings.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrova::captions {
namespace {

// What the font file says about itself, kept so that makeFace() can request exactly this and
// compare Qt's answer with it.
struct Registered {
    QString family;
    int weight = 400; // as QFont reports it
};

// Fonts are registered for the whole process, like the font database they live in.
std::mutex& registryLock() {
    // A function-local static is built on first use, so the lock exists even if a caller runs
    // during static initialisation.
    static std::mutex lock;
    return lock;
}
std::map<std::string, Registered>& registry() {
    static std::map<std::string, Registered> fonts;
    return fonts;
}

// Reads two bytes, high byte first: 01 2C gives 300. The quint8 casts matter because a signed char
// of 0x80 or more would spread its sign into the high byte. The caller must make sure that at + 1
// lies inside the array.
quint16 be16(const QByteArray& data, qsizetype at) {
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

// The PostScript name (name ID 6) from a font's "name" table; empty when absent.
std::string postScriptNameOf(const QRawFont& raw) {
    const QByteArray table = raw.fontTable("name");
    // The header is three 16-bit fields, so six bytes must exist before the count and string
    // offset are read. A missing table arrives as an empty array and stops here too.
    if (table.size() < 6) {
        return {};
    }
    const quint16 count = be16(table, 2);
    const quint16 strings = be16(table, 4);
    for (quint16 i = 0; i < count; ++i) {
        // Records of 12 bytes follow the 6-byte header, so record 2 starts at byte 30. A table
        // shorter than its own count ends the loop.
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (record + 12 > table.size()) {
            break;
        }
        const quint16 platform = be16(table, record);
        const quint16 nameId = be16(table, record + 6);
        const quint16 length = be16(table, record + 8);
        // The record's offset counts from the start of the string storage, so that start is added
        // to get a position in the table.
        const qsizetype offset = strings + be16(table, record + 10);
        if (nameId != 6 || offset + length > table.size()) {
            continue;
        }
        std::string name;
        if (platform == 3 || platform == 0) { // UTF-16 big-endian, ASCII in practice
            // The length is in bytes and each character takes two; an odd last byte is dropped.
            for (qsizetype k = 0; k + 1 < length; k += 2) {
                name += char(be16(table, offset + k) & 0x7F);
            }
        } else {
            name.assign(table.constData() + offset, length);
        }
        // An empty string does not end the search; a later record may still hold the name.
        if (!name.empty()) {
            return name;
        }
    }
    return {};
}

// Rounds down to the nearest step: 850 gives ExtraBold. Everything below 600 becomes Medium, so
// 400 does not give Normal.
QFont::Weight qtWeight(int weight) {
    if (weight >= 900) {
        return QFont::Black;
    }
    if (weight >= 800) {
        return QFont::ExtraBold;
    }
    if (weight >= 700) {
        return QFont::Bold;
    }
    if (weight >= 600) {
        return QFont::DemiBold;
    }
    return QFont::Medium;
}

// Qt sizes fonts in whole pixels; the face carries the remaining factor. Hinting would
// bend outlines that are drawn scaled and animated.
double prepare(QFont& font, double size) {
    // For 33.4 the font gets 33 pixels and the returned factor is about 1.012. The minimum of 1
    // keeps the pixel size valid, and 0.3 then yields a factor of 0.3.
    const int pixels = std::max(1, int(size + 0.5));
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return size / pixels;
}

} // namespace

// The order of the folders is their priority. The first one that can be listed and is not empty
// ends the search, even when none of its files is a usable font.
void registerBundled(const std::vector<fs::path>& candidates) {
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) {
            continue;
        }
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            entries.push_back(entry.path());
        }
        if (ec || entries.empty()) {
            continue;
        }
        // Directory order is unspecified. Sorting makes the result repeatable when two files carry
        // the same PostScript name: the later path replaces the earlier entry.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& file : entries) {
            const std::string ext = Strings::asciiLower(file.extension().string());
            if (ext != ".ttf" && ext != ".otf") {
                continue;
            }
            const QString path = QString::fromStdString(file.string());
            const int id = QFontDatabase::addApplicationFont(path);
            // The file is opened a second time because the id from the font database does not give
            // the PostScript name. The size of 12 has no effect on the values read here.
            const QRawFont raw(path, 12);
            const std::string name = raw.isValid() ? postScriptNameOf(raw) : std::string();
            // A file that Qt accepted but whose name cannot be read stays out of the map, so
            // makeFace() cannot choose it.
            if (id < 0 || name.empty()) {
                Log::warning("caption font could not be registered: " + file.string());
                continue;
            }
            const std::lock_guard guard(registryLock());
            registry()[name] = Registered{raw.familyName(), raw.weight()};
        }
        return;
    }
}

void registerBundled() {
    std::vector<fs::path> candidates;
    // Comes first so that the variable overrides every other folder; an empty value counts as
    // unset.
    if (const char* env = std::getenv("KESTROVA_FONT_DIR"); env && *env) {
        candidates.emplace_back(env);
    }
    std::error_code ec;
    // If the link cannot be read, both folders relative to the executable are left out and the
    // search goes on.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path() / "resources" / "Fonts");
        candidates.push_back(
            (exe.parent_path() / ".." / "share" / "kestrova" / "Fonts").lexically_normal());
    }
    candidates.emplace_back(KESTROVA_FONTS_DIR);
    registerBundled(candidates);
}

// Weights round down to a listed file, and those below the lowest step take the lightest one:
// Montserrat at 850 gives ExtraBold, at 500 Bold. The strings must equal the names inside the font
// files, since they are the map's keys.
std::string postScriptName(CaptionFont font, int weight) {
    switch (font) {
    case CaptionFont::Poppins:
        return weight >= 900 ? "Poppins-Black" : "Poppins-ExtraBold";
    case CaptionFont::Baloo:
        return weight >= 700 ? "Baloo2-ExtraBold" : "Baloo2-SemiBold";
    case CaptionFont::Montserrat:
        return weight >= 900   ? "Montserrat-Black"
               : weight >= 800 ? "Montserrat-ExtraBold"
                               : "Montserrat-Bold";
    case CaptionFont::Anton:
        return "Anton-Regular";
    case CaptionFont::Bebas:
        return "BebasNeue-Regular";
    case CaptionFont::Luckiest:
        return "LuckiestGuy-Regular";
    case CaptionFont::Bangers:
        return "Bangers-Regular";
    default:
        // Registration skips files without a name, so a lookup with this empty string finds
        // nothing.
        return {};
    }
}

bool isRegistered(const std::string& name) {
    const std::lock_guard guard(registryLock());
    return registry().count(name) > 0;
}

// The end of every fallback in makeFace(), so the result is not checked: without Inter, Qt's own
// substitute is used. Italic is requested from Qt, hence the slant of 0.
CaptionFace systemFace(double size, int weight, bool italic) {
    QFont font(QStringLiteral("Inter"));
    font.setWeight(qtWeight(weight));
    font.setItalic(italic);
    const double scale = prepare(font, size);
    return {font, scale, 0, {}};
}

CaptionFace makeFace(CaptionFont font, double size, int weight, bool italic) {
    if (font == CaptionFont::Auto || font == CaptionFont::System) {
        return systemFace(size, weight, italic);
    }
    if (isClassic(font)) {
        QFont classic(QString::fromStdString(familyName(font)));
        classic.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
        classic.setItalic(italic);
        const double scale = prepare(classic, size);
        // QFont keeps the family that was asked for, while QFontInfo reports the one Qt resolved.
        // A difference means a substitute.
        if (QFontInfo(classic).family() == classic.family()) {
            return {classic, scale, 0, {}};
        }
        return systemFace(size, weight, italic);
    }
    const std::string name = postScriptName(font, weight);
    Registered found;
    {
        // The entry is copied out so that the lock is released before Qt resolves the font.
        const std::lock_guard guard(registryLock());
        const auto it = registry().find(name);
        if (it == registry().end()) {
            return systemFace(size, weight, italic);
        }
        found = it->second;
    }
    QFont bundled(found.family);
    // Uses the weight recorded from the file, not the caller's: the name lookup has already mapped
    // that to a file.
    bundled.setWeight(QFont::Weight(found.weight));
    bundled.setStyleStrategy(QFont::PreferMatch);
    const double scale = prepare(bundled, size);
    const QFontInfo info(bundled);
    if (info.family() != found.family || info.weight() != found.weight) {
        return systemFace(size, weight, italic);
    }
    // Bundled fonts have no italic files: slanted by 0.2 instead.
    return {bundled, scale, italic ? 0.2 : 0.0, name};
}

std::vector<CaptionFont> installedClassicFonts() {
    const QStringList families = QFontDatabase::families();
    std::vector<CaptionFont> fonts;
    for (const CaptionFont font : allFonts()) {
        if (isClassic(font) && families.contains(QString::fromStdString(familyName(font)))) {
            fonts.push_back(font);
        }
    }
    return fonts;
}

} // namespace kestrova::captions
