/*
 * Turns messages into lines and writes them to one descriptor, with the lock held over the whole
 * write loop. Each line is built before the lock is taken, so serialising a large message does not
 * hold up other threads. The first write error other than EINTR closes the Wire until open is
 * called again.
 */
#include "Wire.h"

#include "core/Log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kestrova::agent {

void Wire::open(int fd, std::function<void()> onClosed) {
    std::lock_guard lock(m_lock);
    m_fd = fd;
    m_closed = false;
    m_onClosed = std::move(onClosed);
}

std::string Wire::serialise(const nlohmann::json& message) {
    // nlohmann writes NaN and infinities as null and never escapes "/".
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Wire::send(const nlohmann::json& message, std::string_view idText) {
    std::string line;
    if (idText.empty() || !message.is_object()) {
        line = serialise(message);
    } else {
        nlohmann::json rest = message;
        rest.erase("id");
        line = serialise(rest);
        // With idText 7, {"a":1} becomes {"id":7,"a":1}, and an object left empty becomes {"id":7}
        // without a comma.
        line.insert(1, "\"id\":" + std::string(idText) + (rest.empty() ? "" : ","));
    }
    line.push_back('\n');
    std::function<void()> closed;
    {
        std::lock_guard lock(m_lock);
        if (m_fd < 0 || m_closed) {
            return;
        }
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
            if (n >= 0) {
                done += size_t(n);
            } else if (errno != EINTR) {
                Log::info(std::string("protocol output closed: ") + std::strerror(errno));
                m_closed = true;
                // Moved out so that it runs after unlocking; a callback that called send under
                // m_lock would deadlock.
                closed = std::move(m_onClosed);
                break;
            }
        }
    }
    if (closed) {
        closed();
    }
}

} // namespace kestrova::agent
