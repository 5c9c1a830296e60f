#pragma once
// The rule that a compressed result must end smaller than its input.

#include <filesystem>
#include <functional>

namespace kestrova::SmallerFile {

// Calls make(0) and, while its result is not smaller than `original`, deletes it and calls
// make(1), make(2) … up to `attempts` calls. If still not smaller and `keepOriginal`, the
// result's name gets an exact copy of the original. An original of 0 bytes accepts the
// first result. Errors of make and of the copy are passed on.
std::filesystem::path ensure(const std::filesystem::path& original, int attempts, bool keepOriginal,
                             const std::function<std::filesystem::path(int attempt)>& make);

} // namespace kestrova::SmallerFile
