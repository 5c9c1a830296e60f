#pragma once
// The progress of one tool call as "notifications/progress" messages: a percentage out of
// 100 that never goes down, sent when it moved by a whole percent or the status line
// changed. Without a progress token nothing is ever sent.

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova::agent {

class Progress {
public:
    using Send = std::function<void(const nlohmann::json& message)>;

    // `token` is the client's "progressToken" as received (any JSON value).
    Progress(std::optional<nlohmann::json> token, Send send);

    // Takes a fraction 0..1 (above 1 counts as 1) and/or a status line; may send one
    // notification. Safe from any thread: notifications are sent under this call's own
    // lock, so they reach the output in the order they were computed.
    void update(std::optional<double> fraction, std::optional<std::string> message);

private:
    std::optional<nlohmann::json> m_token;
    Send m_send;
    std::mutex m_lock;
    double m_value = 0;
    std::string m_message;
    double m_sentValue = -1;
};

} // namespace kestrova::agent
