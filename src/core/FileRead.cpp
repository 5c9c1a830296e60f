/*
 * Collects a regular file into memory in chunks of up to 64 KiB and returns any read failure as a
 * value, while a cancel passes through as an exception after the descriptor is closed.
 */
#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::FileRead {

Result bounded(const std::filesystem::path& file, int64_t maxBytes, const RunContext& context) {
    context.checkCancelled();
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return {{}, Error::Unreadable};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {{}, Error::NotRegular};
    }
    Result result;
    char buffer[65536];
    try {
        while (true) {
            context.checkCancelled();
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                result.error = Error::Unreadable;
                break;
            }
            if (got == 0) {
                break;
            }
            // Tested before the append, so the result never outgrows the cap: with maxBytes
            // 100000, a full first chunk of 65536 is kept and a full second one ends the read as
            // TooLong.
            if (static_cast<int64_t>(result.bytes.size()) + got > maxBytes) {
                result.error = Error::TooLong;
                break;
            }
            result.bytes.append(buffer, static_cast<size_t>(got));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return result;
}

} // namespace kestrova::FileRead
