#pragma once
// The one writer of protocol messages: each message becomes one compact JSON line written
// with a single write under a lock, so messages from the reader thread, tool calls and
// progress updates never interleave. Nothing else may write to the protocol stream.

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrova::agent {

class Wire {
public:
    // Writes to `fd` from now on (the descriptor is not closed by the Wire). `onClosed` is
    // called once, on the writing thread and outside the lock, when the reader has gone
    // (EPIPE or another write error); later messages are dropped.
    void open(int fd, std::function<void()> onClosed = {});

    // Sends one message; dropped while no descriptor is open. Safe from any thread. A
    // non-empty `idText` is written as the message's "id" exactly as given: the text of a
    // JSON number as a request carried it, so a long integer keeps every digit.
    void send(const nlohmann::json& message, std::string_view idText = {});

    // One line without its line feed: compact, "/" unescaped, non-finite numbers as null,
    // invalid UTF-8 replaced by U+FFFD, so any message can be written.
    static std::string serialise(const nlohmann::json& message);

private:
    std::mutex m_lock;
    int m_fd = -1;
    bool m_closed = false;
    std::function<void()> m_onClosed;
};

} // namespace kestrova::agent
