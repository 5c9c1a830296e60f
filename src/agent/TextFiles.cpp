#include "TextFiles.h"

#include "language/TextUtil.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::agent::TextFiles {

namespace fs = std::filesystem;

Read read(const fs::path& file, int64_t maxBytes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return {{}, ReadError::Unreadable};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {{}, ReadError::NotRegular};
    }
    Read result;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = ReadError::Unreadable;
            break;
        }
        if (got == 0) {
            break;
        }
        if (static_cast<int64_t>(result.text.size()) + got > maxBytes) {
            result.error = ReadError::TooLong;
            break;
        }
        result.text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return result;
}

std::optional<std::string> readUTF8(const fs::path& file, int64_t maxBytes) {
    Read result = read(file, maxBytes);
    if (result.error || !TextUtil::isValidUtf8(result.text)) {
        return std::nullopt;
    }
    return std::move(result.text);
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
