#pragma once
// Symbol images by their symbol names (such as "play.fill"), drawn from the outline SVGs the
// install script puts in resources/icons. One name map serves the whole window; a name that
// is not in it, or whose file is missing, gives an empty image, never an error.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace kestrova::ui::Icons {

// The SVG file name (without ".svg") for a symbol name; empty when the map has none.
std::string_view fileName(std::string_view symbol);
// A square image of `side` pixels (times the device pixel ratio) in `color`; null when the
// symbol has no drawing.
QPixmap pixmap(std::string_view symbol, int side, const QColor& color, qreal devicePixelRatio = 1);
QIcon icon(std::string_view symbol, const QColor& color);
// The icon of `path`'s file type from the desktop's icon theme (Adwaita when the desktop names
// none), else the bundled drawing of its kind (film, sound, picture, text, document). A file
// that is gone (`exists` false) is typed by its extension alone. GUI thread only.
QIcon fileIcon(const QString& path, bool exists = true);

} // namespace kestrova::ui::Icons
