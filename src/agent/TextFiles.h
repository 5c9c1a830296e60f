#pragma once
// Reading the text files an agent names or a tool wrote: regular files only, never more
// than a cap (a FIFO or /dev/zero can neither hang a call nor fill the memory), and
// counting in user-perceived characters.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::agent::TextFiles {

// Bytes read at most from any one text file.
inline constexpr int64_t kReadLimit = 64 * 1024 * 1024;

enum class ReadError { NotRegular = 1, Unreadable, TooLong, NotUTF8 };

struct Read {
    std::string text;
    std::optional<ReadError> error;
};

// Reads at most `maxBytes` bytes of a regular file (opened without blocking, never
// following it into a FIFO or device); TooLong when more follow.
Read read(const std::filesystem::path& file, int64_t maxBytes);
// The whole file when it is a regular, valid UTF-8 file of at most `maxBytes`; else none.
std::optional<std::string> readUTF8(const std::filesystem::path& file, int64_t maxBytes);

std::string firstCharacters(std::string_view text, int64_t count);

} // namespace kestrova::agent::TextFiles
