#include "AIPipelines.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kestrova {

namespace {
struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
} // namespace

AIPipelines::WrittenFiles::~WrittenFiles() {
    if (m_kept) {
        return;
    }
    for (const std::filesystem::path& file : m_files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::vector<std::filesystem::path> AIPipelines::WrittenFiles::keep() {
    m_kept = true;
    return m_files;
}

std::filesystem::path AIPipelines::write(std::string_view text, const std::filesystem::path& input,
                                         std::string_view suffix, std::string_view ext,
                                         const RunContext& context) {
    PendingFile pending(Output::url(input, suffix, ext, context));
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(pending.tempPath().c_str(), "wb"));
    bool written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
                   std::fflush(file.get()) == 0;
    const int code = errno;
    written = file && std::fclose(file.release()) == 0 && written;
    if (!written) {
        const std::error_code error(code, std::generic_category());
        Log::warning("write " + pending.tempPath().string() + ": " + error.message());
        throw KestrovaError(Output::writeFailureText(error, "The result could not be saved."));
    }
    return pending.commit();
}

} // namespace kestrova
