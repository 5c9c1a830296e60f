/*
 * Cuts raw reads into lines, holding at most one unfinished line between reads. The unfinished
 * line and the skipping flag outlive both a read and a change of descriptor, which is what lets a
 * line run across them.
 */
#include "LineReader.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrova::agent {

void readLines(int fd, size_t maxBytes, const std::function<void(std::string_view)>& onLine,
               const std::function<void()>& onTooLong) {
    const int fds[] = {fd};
    // The callback never asks to stop, so the returned leftover is empty and can be dropped.
    readLines(
        fds, maxBytes,
        [&onLine](std::string_view line) {
            onLine(line);
            return true;
        },
        onTooLong);
}

std::string readLines(std::span<const int> fds, size_t maxBytes,
                      const std::function<bool(std::string_view)>& onLine,
                      const std::function<void()>& onTooLong) {
    std::vector<char> chunk(size_t(64) * 1024);
    std::string line;
    bool skipping = false;
    // False when the reader is to stop.
    const auto complete = [&] {
        bool more = true;
        if (skipping) {
            skipping = false;
            onTooLong();
        } else {
            std::string_view text(line);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            more = onLine(text);
        }
        line.clear();
        return more;
    };
    for (const int fd : fds) {
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            // A signal interrupted the read before any data came; this is not end of input.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            std::string_view data(chunk.data(), size_t(n));
            while (!data.empty()) {
                const size_t end = data.find('\n');
                const std::string_view piece = data.substr(0, end);
                // Tested before appending: with a limit of 10, 8 bytes held and 3 arriving, the
                // line is dropped and its remainder ignored up to the line feed.
                if (!skipping && line.size() + piece.size() > maxBytes) {
                    skipping = true;
                    line.clear();
                    line.shrink_to_fit();
                }
                if (!skipping) {
                    line.append(piece);
                }
                // The line goes on in the next read, or in the next descriptor.
                if (end == std::string_view::npos) {
                    break;
                }
                data.remove_prefix(end + 1);
                if (!complete()) {
                    // The view points into the local chunk, so the leftover is copied out.
                    return std::string(data);
                }
            }
        }
    }
    // Input ended without a line feed; the stop answer no longer matters here.
    if (skipping || !line.empty()) {
        complete();
    }
    return {};
}

} // namespace kestrova::agent
