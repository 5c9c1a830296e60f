/*
 * Draws the app's symbols from SVG outlines and picks icons for files. A symbol name is mapped to
 * an outline, whose text is read from the icon folder, recoloured, given a stroke width for its
 * size and rendered to a pixmap. Two caches sit on that path: raw SVG text by outline name, and
 * finished pixmaps by outline, size, colour and pixel ratio. File icons come from the desktop
 * theme when it has a match, else from the same symbols.
 */
#include "Icons.h"
#include "core/QtStrings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace kestrova::ui::Icons {

namespace {

// Symbol name → outline icon. Filled symbols map to the outline drawing of the same thing.
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    // places and categories
    {"square.grid.2x2", "layout-grid"},
    {"clock.arrow.circlepath", "history"},
    {"clock", "clock"},
    {"bubble.left.and.text.bubble.right", "messages"},
    {"bubble.left.and.text.bubble.right.fill", "messages"},
    {"film", "movie"},
    {"waveform", "wave-sine"},
    {"photo", "photo"},
    {"sparkles", "sparkles"},
    // tools
    {"scissors", "scissors"},
    {"arrow.down.right.and.arrow.up.left", "arrows-diagonal-minimize-2"},
    {"photo.stack", "gif"},
    {"arrow.triangle.2.circlepath", "refresh"},
    {"gauge.with.dots.needle.33percent", "gauge"},
    {"speaker.slash", "volume-off"},
    {"music.note", "music"},
    {"waveform.path", "wave-sine"},
    {"speaker.wave.3", "volume"},
    {"arrow.down.right.and.arrow.up.left.circle", "arrows-minimize"},
    {"photo.on.rectangle", "photo"},
    {"person.crop.rectangle", "user-square"},
    {"arrow.down.circle", "circle-arrow-down"},
    {"arrow.up.left.and.arrow.down.right", "arrows-maximize"},
    {"person.text.rectangle", "id"},
    {"film.stack", "movie"},
    {"captions.bubble", "text-caption"},
    {"text.quote", "quote"},
    {"person.wave.2", "speakerphone"},
    {"person.wave.2.fill", "speakerphone"},
    {"waveform.badge.minus", "ear-off"},
    {"waveform.circle", "wave-square"},
    {"music.note.list", "playlist"},
    {"music.mic", "microphone-2"},
    {"wand.and.stars", "wand"},
    {"rectangle.portrait.on.rectangle.portrait", "device-mobile"},
    {"text.below.photo", "notes"},
    {"sparkles.tv", "device-tv"},
    {"list.bullet.rectangle", "list-details"},
    {"book", "book"},
    {"globe", "world"},
    {"music.", "music"},
    // controls and states
    {"play.fill", "player-play"},
    {"play.circle.fill", "player-play"},
    {"pause.fill", "player-pause"},
    {"playpause.fill", "player-pause"},
    {"stop.fill", "player-stop"},
    {"stop.circle.fill", "player-stop"},
    {"checkmark", "check"},
    {"checkmark.circle", "circle-check"},
    {"checkmark.circle.fill", "circle-check"},
    {"checkmark.seal.fill", "rosette-discount-check"},
    {"xmark", "x"},
    {"square.and.arrow.down.on.square", "file-import"},
    {"lock.fill", "lock"},
    {"xmark.circle.fill", "circle-x"},
    {"exclamationmark.circle.fill", "alert-circle"},
    {"exclamationmark.triangle", "alert-triangle"},
    {"exclamationmark.triangle.fill", "alert-triangle"},
    {"info.circle", "info-circle"},
    {"minus.circle", "circle-minus"},
    {"plus", "plus"},
    {"plus.circle", "circle-plus"},
    {"trash", "trash"},
    {"folder", "folder"},
    {"magnifyingglass", "search"},
    {"doc.on.doc", "copy"},
    {"square.and.arrow.up", "share"},
    {"square.and.pencil", "edit"},
    {"ellipsis.circle", "dots-circle-horizontal"},
    {"arrow.down.circle.fill", "circle-arrow-down"},
    {"arrow.up.circle.fill", "circle-arrow-up"},
    {"arrow.right", "arrow-right"},
    {"tray.and.arrow.down.fill", "inbox"},
    {"bolt.fill", "bolt"},
    {"star.fill", "star"},
    {"quote.bubble", "quote"},
    {"eye", "eye"},
    {"person.crop.square.badge.plus", "user-plus"},
    {"apple.logo", "cpu"},
    {"cpu", "cpu"},
    {"doc", "file"},
    {"doc.text", "file-text"},
    {"arrow.uturn.backward", "arrow-back-up"},
    {"gearshape", "settings"},
    {"lock.fill", "lock"},
    {"wifi.slash", "wifi-off"},
    {"paperclip", "paperclip"},
    {"hourglass", "hourglass"},
    {"person.crop.circle.badge.checkmark", "user-check"},
    {"gauge.with.dots.needle.67percent", "gauge"},
    {"lock.shield", "shield-lock"},
    {"terminal", "terminal-2"},
    {"1.circle", "circle-number-1"},
    {"2.circle", "circle-number-2"},
};

// The first folder that exists wins, so KESTROVA_ICON_DIR overrides the folders beside the
// program, and the path built in at compile time comes last. The search runs once per process;
// later changes to the variable have no effect. Empty when no candidate exists.
QString iconFolder() {
    static const QString folder = [] {
        const QByteArray fromEnvironment = qgetenv("KESTROVA_ICON_DIR");
        const QStringList candidates{
            QString::fromLocal8Bit(fromEnvironment),
            QCoreApplication::applicationDirPath() + QStringLiteral("/resources/icons"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrova/icons"),
            QStringLiteral(KESTROVA_ICONS_DIR),
        };
        for (const QString& candidate : candidates) {
            // The variable may be unset and give an empty path, which QDir would take as the
            // current directory.
            if (!candidate.isEmpty() && QDir(candidate).exists()) {
                return candidate;
            }
        }
        return QString();
    }();
    return folder;
}

// The SVG text of a file, read once.
QByteArray svgText(std::string_view name) {
    static QMutex lock;
    static QHash<QString, QByteArray> cache;
    const QString key = qstring(name);
    // Held through the file read, so two threads asking for the same name cannot both load it.
    QMutexLocker guard(&lock);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    QByteArray text;
    if (const QString folder = iconFolder(); !folder.isEmpty()) {
        QFile file(folder + QLatin1Char('/') + key + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly)) {
            text = file.readAll();
        }
    }
    // A failed read is stored too, as empty text: a missing icon costs one attempt, and a file
    // added later is not noticed until restart.
    cache.insert(key, text);
    return text;
}

} // namespace

// A linear scan in which the first match wins, and an empty view for an unknown symbol. The result
// points at a string literal, so it stays valid for the whole run.
std::string_view fileName(std::string_view symbol) {
    for (const auto& [name, file] : kNames) {
        if (name == symbol) {
            return file;
        }
    }
    return {};
}

// Gives a null pixmap for an unknown symbol, a side of zero or less, or an SVG that is missing or
// does not parse. `side` is in logical pixels. Failures are not put in the pixmap cache.
QPixmap pixmap(std::string_view symbol, int side, const QColor& color, qreal devicePixelRatio) {
    const std::string_view file = fileName(symbol);
    if (file.empty() || side <= 0) {
        return {};
    }
    // Rows made again as a list scrolls ask for the same few symbols over and over.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4")
                            .arg(QLatin1String(file.data(), qsizetype(file.size())))
                            .arg(side)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    if (QPixmap cached; QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QByteArray text = svgText(file);
    if (text.isEmpty()) {
        return {};
    }
    // Only red, green and blue go into the SVG text; the alpha is applied as painter opacity
    // below. `text` is a copy, so the cached SVG keeps its placeholder for the next colour.
    text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // The outlines are drawn for 24 px with 2-unit strokes; a little heavier reads like the
    // semibold symbols beside text, and small sizes get more so a stroke stays over 1.5 px.
    const double stroke = std::clamp(2.3 * 20.0 / side, 2.3, 3.0);
    // At side 16 the width is 46 / 16 = 2.875, at 24 the 1.92 is raised to 2.3, and at 12 the 3.83
    // is held to 3.0. The search is for this exact attribute text, so a drawing that writes its
    // stroke otherwise keeps its own width.
    text.replace("stroke-width=\"2\"",
                 QByteArray("stroke-width=\"") + QByteArray::number(stroke, 'f', 2) + '"');
    QSvgRenderer renderer(text);
    if (!renderer.isValid()) {
        return {};
    }
    // Side 16 at ratio 2 gives a 32-pixel image; setting the ratio afterwards makes it lay out as
    // 16 again.
    const int pixels = qRound(side * devicePixelRatio);
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed, cached and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, image);
    return image;
}

// Icon for a file that need not exist. The theme's exact name for the type is tried first, then
// its generic one, then a built-in symbol chosen by the kind of media.
QIcon fileIcon(const QString& path, bool exists) {
    // Without a desktop session Qt names no theme; Adwaita is the one most desktops install.
    static const bool themed = [] {
        // Runs once, on the first call, and leaves a fallback theme that is already set alone,
        // unless it is the bare "hicolor".
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor") {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    (void)themed;
    static const QMimeDatabase types;
    // The default mode may read the content to tell types apart; for a path that is gone only the
    // name can be used.
    const QMimeType type = types.mimeTypeForFile(path, exists ? QMimeDatabase::MatchDefault
                                                              : QMimeDatabase::MatchExtension);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    const QString mime = type.name();
    const std::string_view symbol = mime.startsWith(QLatin1String("video/"))   ? "film"
                                    : mime.startsWith(QLatin1String("audio/")) ? "music.note"
                                    : mime.startsWith(QLatin1String("image/")) ? "photo"
                                    : mime.startsWith(QLatin1String("text/"))  ? "doc.text"
                                                                               : "doc";
    // The colour is fixed when the icon is made, so after a palette change the icon has to be
    // asked for again.
    QColor ink = QApplication::palette().color(QPalette::WindowText);
    ink.setAlphaF(0.62f);
    return icon(symbol, ink);
}

// Renders each size at ratio 2, giving images of 32, 48, 64 and 96 pixels, so that Qt has a near
// match to scale from. A symbol that cannot be drawn leaves all sizes out, and the returned icon
// is null.
QIcon icon(std::string_view symbol, const QColor& color) {
    QIcon result;
    for (const int side : {16, 24, 32, 48}) {
        const QPixmap image = pixmap(symbol, side, color, 2);
        if (!image.isNull()) {
            result.addPixmap(image);
        }
    }
    return result;
}

} // namespace kestrova::ui::Icons
