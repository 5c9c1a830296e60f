#include "Progress.h"

#include <algorithm>
#include <cmath>

namespace kestrova::agent {

Progress::Progress(std::optional<nlohmann::json> token, Send send)
    : m_token(std::move(token)), m_send(std::move(send)) {}

void Progress::update(std::optional<double> fraction, std::optional<std::string> message) {
    if (!m_token) {
        return;
    }
    std::lock_guard lock(m_lock);
    if (fraction && std::isfinite(*fraction)) {
        m_value = std::max(m_value, 100 * std::min(*fraction, 1.0));
    }
    bool changed = false;
    if (message && *message != m_message) {
        m_message = std::move(*message);
        // A new line with no new fraction still needs a value above the last one sent.
        if (m_sentValue >= m_value) {
            m_value = std::min(99.99, m_sentValue + 0.01);
        }
        changed = true;
    }
    // The end always goes out, even when the last report was within a percent of it.
    const bool finished = m_value >= 100 && m_sentValue < 100;
    if (!((m_value > m_sentValue && changed) || m_value >= m_sentValue + 1 || finished)) {
        return;
    }
    m_sentValue = m_value;
    nlohmann::json params = {
        {"progressToken", *m_token}, {"progress", std::round(m_value * 100) / 100}, {"total", 100}};
    if (!m_message.empty()) {
        params["message"] = m_message;
    }
    m_send({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", params}});
}

} // namespace kestrova::agent
