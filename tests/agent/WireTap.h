#pragma once
// Reads what a Wire writes, through a pipe, a line at a time with a time limit.

#include "agent/Wire.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::agent::test {

// Reads lines from a descriptor with a time limit; keeps partial lines between reads.
class LineTap {
public:
    explicit LineTap(int fd) : m_fd(fd) {}
    // The next line without its line feed; none when nothing came within `wait` or the
    // writer closed its end.
    std::optional<std::string> next(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Every line that comes until nothing more comes for `quiet`.
    std::vector<std::string> drain(std::chrono::milliseconds quiet);

private:
    int m_fd;
    std::string m_buffer;
};

// A Wire whose output is read back as JSON messages.
class WireTap {
public:
    WireTap();
    ~WireTap();
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;

    Wire& wire() { return m_wire; }
    std::optional<nlohmann::json> next(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // The next message as the Wire wrote it.
    std::optional<std::string> nextLine(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        return m_tap.next(wait);
    }
    std::vector<nlohmann::json> drain(std::chrono::milliseconds quiet);
    // Closes the reading end, as a client that went away.
    void closeReader();

private:
    int m_read = -1;
    int m_write = -1;
    Wire m_wire;
    LineTap m_tap{-1};
};

} // namespace kestrova::agent::test
