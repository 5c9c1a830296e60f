#pragma once
// Where files come from: the open panel, the clipboard (copied files, or a copied image or
// screenshot written as a PNG into the output folder) and dropped items. GUI thread only.

#include "core/Catalog.h"

#include <filesystem>
#include <vector>

class QImage;
class QMimeData;
class QWidget;

namespace kestrova::ui::FileLoader {

using Files = std::vector<std::filesystem::path>;

// A modal open panel offering the files `tool` can take (files only, no folders), titled
// "Choose" on its default button. The chosen files in the panel's order; none when cancelled.
Files choose(const ToolInfo& tool, QWidget* parent = nullptr);
// The same panel for a list of lower-case extensions; an empty list offers every file.
Files choose(const std::vector<std::string>& extensions, bool multiple, QWidget* parent = nullptr);

// Copied files in clipboard order, else the copied image written to the output folder as
// "Pasted image <date> at <time>.png" (" 2", " 3" … when that name is taken). Beeps and
// returns none when there is neither, or when the image cannot be written.
Files pasted();
// Writes `image` as above; none when it cannot be written. Split out for tests.
Files savePasted(const QImage& image);

// The local files of a drop, by file name; links that are not local files are passed over.
Files urls(const QMimeData& data);

} // namespace kestrova::ui::FileLoader
