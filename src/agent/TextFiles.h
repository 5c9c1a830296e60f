#pragma once
// Reading the text files an agent names or a tool wrote: regular files only, never more
// than a cap (a FIFO or /dev/zero can neither hang a call nor fill the memory).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::agent::TextFiles {

// Bytes read at most from any one text file.
inline constexpr int64_t kReadLimit = 64 * 1024 * 1024;

// The whole file when it is a regular, valid UTF-8 file of at most `maxBytes`; else none.
// Read through FileRead::bounded, as every text an agent names.
std::optional<std::string> readUTF8(const std::filesystem::path& file, int64_t maxBytes);

} // namespace kestrova::agent::TextFiles
