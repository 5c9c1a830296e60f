/*
 * Saves finished texts as result files. Each text goes through writeText to the temporary path of
 * a PendingFile, and only when the whole list is written is it handed to commitTogether, so a
 * failing write ends the call before that step. The one-text overload goes through the list
 * overload. WrittenFiles stands apart: it holds paths that it deletes on destruction unless keep()
 * was called first.
 */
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

void writeText(std::string_view text, const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, CloseFile> handle(std::fopen(file.c_str(), "wb"));
    bool written = handle &&
                   std::fwrite(text.data(), 1, text.size(), handle.get()) == text.size() &&
                   std::fflush(handle.get()) == 0;
    // Read before the close below, since fclose may overwrite errno.
    const int code = errno;
    // The close stands ahead of the written test, so it also runs after a failed write; release()
    // stops the deleter from closing the handle again.
    written = handle && std::fclose(handle.release()) == 0 && written;
    if (!written) {
        const std::error_code error(code, std::generic_category());
        Log::warning("write " + file.string() + ": " + error.message());
        throw KestrovaError(Output::writeFailureText(error, "The result could not be saved."));
    }
}
} // namespace

pipelines::WrittenFiles::~WrittenFiles() {
    if (m_kept) {
        return;
    }
    for (const std::filesystem::path& file : m_files) {
        // With an error code, remove reports a failure instead of throwing, so one stubborn file
        // doesn't stop the rest.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::vector<std::filesystem::path> pipelines::WrittenFiles::keep() {
    m_kept = true;
    return m_files;
}

std::filesystem::path pipelines::write(std::string_view text, const std::filesystem::path& input,
                                       std::string_view suffix, std::string_view ext,
                                       const RunContext& context) {
    return write({{text, suffix, ext}}, input, context).front();
}

std::vector<std::filesystem::path> pipelines::write(const std::vector<TextResult>& results,
                                                    const std::filesystem::path& input,
                                                    const RunContext& context) {
    std::vector<std::unique_ptr<PendingFile>> pending;
    for (const TextResult& result : results) {
        pending.push_back(
            std::make_unique<PendingFile>(Output::url(input, result.suffix, result.ext, context)));
        writeText(result.text, pending.back()->tempPath());
    }
    return PendingFile::commitTogether(pending);
}

} // namespace kestrova
