/*
 * Splits what arrives on a descriptor into lines and parses them as JSON, so a test can check what
 * was sent through its own pipe. The constructor gives one end to the Wire and the other to a
 * LineTap. Bytes after the last returned line stay in the LineTap's buffer and open the next
 * call's search.
 */
#include "WireTap.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace kestrova::agent::test {

std::optional<std::string> LineTap::next(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Buffered lines are served before the clock is looked at, so one read that brought three
        // lines answers three calls, even with a wait of 0.
        if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{m_fd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the deadline decides.
        if (::poll(&p, 1, int(left.count())) <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0) {
            return std::nullopt;
        }
        m_buffer.append(chunk, size_t(n));
    }
}

std::vector<std::string> LineTap::drain(std::chrono::milliseconds quiet) {
    std::vector<std::string> lines;
    // Each line starts a new wait of `quiet`, so a steady writer can keep this loop going much
    // longer than that.
    while (auto line = next(quiet)) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

WireTap::WireTap() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    m_read = fds[0];
    m_write = fds[1];
    m_tap = LineTap(m_read);
    m_wire.open(m_write);
}

WireTap::~WireTap() {
    closeReader();
    ::close(m_write);
}

std::optional<nlohmann::json> WireTap::next(std::chrono::milliseconds wait) {
    const auto line = m_tap.next(wait);
    if (!line) {
        return std::nullopt;
    }
    return nlohmann::json::parse(*line);
}

std::vector<nlohmann::json> WireTap::drain(std::chrono::milliseconds quiet) {
    std::vector<nlohmann::json> messages;
    for (const std::string& line : m_tap.drain(quiet)) {
        messages.push_back(nlohmann::json::parse(line));
    }
    return messages;
}

void WireTap::closeReader() {
    if (m_read >= 0) {
        ::close(m_read);
        m_read = -1;
    }
}

} // namespace kestrova::agent::test
