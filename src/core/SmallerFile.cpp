#include "SmallerFile.h"

#include "Format.h"
#include "KestrovaError.h"
#include "Log.h"
#include "Output.h"

namespace fs = std::filesystem;

namespace kestrova::SmallerFile {

fs::path ensure(const fs::path& original, int attempts, bool keepOriginal,
                const std::function<fs::path(int)>& make) {
    const int64_t originalSize = Format::size(original);
    fs::path result = make(0);
    if (originalSize == 0) {
        return result;
    }
    int calls = 1;
    while (Format::size(result) >= originalSize && calls < attempts) {
        std::error_code ignored;
        fs::remove(result, ignored);
        result = make(calls);
        ++calls;
    }
    if (Format::size(result) >= originalSize && keepOriginal) {
        // Copy beside the result and rename over it, so the name never holds half a copy.
        // When the copy fails, the result that was not smaller goes too.
        try {
            PendingFile copy(result);
            std::error_code ec;
            fs::copy_file(original, copy.tempPath(), fs::copy_options::overwrite_existing, ec);
            if (ec) {
                Log::warning("copy " + original.string() + ": " + ec.message());
                throw KestrovaError(
                    Output::writeFailureText(ec, "The original could not be copied."));
            }
            copy.commit();
        } catch (...) {
            std::error_code ignored;
            fs::remove(result, ignored);
            throw;
        }
    }
    return result;
}

} // namespace kestrova::SmallerFile
