#include "TextFiles.h"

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
    if (result.error || !isValidUTF8(result.text)) {
        return std::nullopt;
    }
    return std::move(result.text);
}

bool isValidUTF8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

int64_t characterCount(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int64_t count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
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
