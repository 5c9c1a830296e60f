/*
 * Turns a bounded read into text or nothing: a read error and bytes that are not valid UTF-8 both
 * give an empty optional.
 */
#include "TextFiles.h"

#include "core/FileRead.h"
#include "core/Strings.h"

namespace kestrova::agent::TextFiles {

namespace fs = std::filesystem;

std::optional<std::string> readUTF8(const fs::path& file, int64_t maxBytes) {
    FileRead::Result result = FileRead::bounded(file, maxBytes);
    if (result.error || !Strings::isValidUtf8(result.bytes)) {
        return std::nullopt;
    }
    return std::move(result.bytes);
}

} // namespace kestrova::agent::TextFiles
