#include "TextFiles.h"

#include "core/FileRead.h"
#include "language/TextUtil.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace kestrova::agent::TextFiles {

namespace fs = std::filesystem;

std::optional<std::string> readUTF8(const fs::path& file, int64_t maxBytes) {
    FileRead::Result result = FileRead::bounded(file, maxBytes);
    if (result.error || !TextUtil::isValidUtf8(result.bytes)) {
        return std::nullopt;
    }
    return std::move(result.bytes);
}

std::string firstCharacters(std::string_view text, int64_t count) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int64_t seen = 0;
    qsizetype cut = string.size();
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            break;
        }
        cut = next;
        ++seen;
    }
    if (count == 0) {
        cut = 0;
    }
    return string.left(cut).toStdString();
}

} // namespace kestrova::agent::TextFiles
