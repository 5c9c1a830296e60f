#pragma once
// The running tool calls of the agent server, by call key: lets "notifications/cancelled"
// and shutdown cancel them, lets end of input wait for them, and bounds how many run at
// once (the others wait for a slot, none is dropped). All members are thread-safe; the lock
// is never held while a call is cancelled.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace kestrova::agent {

class Jobs {
public:
    explicit Jobs(size_t maxRunning);

    // The key of a request id: the JSON type and the id's text, so the number 7 and the
    // string "7" are different calls. "requestId" of a cancellation uses the same key.
    static std::string key(const nlohmann::json& id);

    // Registers a call under `key` with the source that cancels it; false (and nothing
    // registered) when a call with that key is still running.
    bool begin(const std::string& key, std::stop_source stop);
    // The call's key is free again; it still counts as busy until settle().
    void finish(const std::string& key);
    // The call's reply (if any) is written: it no longer holds up waitUntilIdle().
    void settle();

    // Cancels the call under `key`; an unknown key does nothing.
    void cancel(const std::string& key);
    void cancelAll();

    // Returns true when no call is busy, false when `timeout` passed first (none: no limit).
    bool waitUntilIdle(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Waits for one of the running slots; false when `stop` was requested first.
    bool acquireSlot(std::stop_token stop);
    void releaseSlot();

private:
    const size_t m_maxRunning;
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    std::map<std::string, std::stop_source> m_tasks;
    size_t m_busy = 0;
    size_t m_running = 0;
};

} // namespace kestrova::agent
