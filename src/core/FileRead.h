#pragma once
// Reading a whole small file that outside input names: a text, a subtitle file. Only a
// regular file is read (a FIFO or a device could keep the call waiting for ever or fill the
// memory), the open never blocks, reading stops past a cap and between chunks on cancel.

#include "RunContext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::FileRead {

enum class Error { NotRegular = 1, Unreadable, TooLong };

struct Result {
    std::string bytes;
    std::optional<Error> error; // with an error, `bytes` holds what was read before it
};

// Reads at most `maxBytes` bytes of `file`: TooLong when more follow, NotRegular for
// anything but a regular file (missing included: Unreadable). Throws Cancelled when
// `context` is cancelled during the read.
Result bounded(const std::filesystem::path& file, int64_t maxBytes, const RunContext& context = {});

} // namespace kestrova::FileRead
