/*
 * Tracks calls through two counters and a map behind one lock. A call enters with begin, which
 * takes its key and counts it busy; finish frees the key, and settle ends the busy count. Slots
 * are counted apart from this, by acquireSlot and releaseSlot.
 */
#include "Jobs.h"

#include <vector>

namespace kestrova::agent {

// With a limit of zero acquireSlot could never succeed, so at least one slot exists.
Jobs::Jobs(size_t maxRunning) : m_maxRunning(maxRunning == 0 ? 1 : maxRunning) {}

std::string Jobs::key(const nlohmann::json& id) {
    return std::string(id.type_name()) + ":" + id.dump();
}

bool Jobs::begin(const std::string& key, std::stop_source stop) {
    std::lock_guard lock(m_lock);
    if (!m_tasks.emplace(key, std::move(stop)).second) {
        return false;
    }
    ++m_busy;
    return true;
}

void Jobs::finish(const std::string& key) {
    std::lock_guard lock(m_lock);
    m_tasks.erase(key);
}

void Jobs::settle() {
    {
        std::lock_guard lock(m_lock);
        --m_busy;
    }
    m_changed.notify_all();
}

void Jobs::cancel(const std::string& key) {
    std::stop_source stop(std::nostopstate);
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_tasks.find(key); it != m_tasks.end()) {
            stop = it->second;
        }
    }
    // Stop callbacks run inside request_stop on this thread, so the lock is released first. For an
    // unknown key the source has no stop state and nothing happens.
    stop.request_stop();
}

void Jobs::cancelAll() {
    std::vector<std::stop_source> all;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, stop] : m_tasks) {
            all.push_back(stop);
        }
    }
    for (std::stop_source& stop : all) {
        stop.request_stop();
    }
}

bool Jobs::waitUntilIdle(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(m_lock);
    const auto idle = [this] { return m_busy == 0; };
    if (!timeout) {
        m_changed.wait(lock, idle);
        return true;
    }
    return m_changed.wait_for(lock, *timeout, idle);
}

bool Jobs::acquireSlot(std::stop_token stop) {
    std::unique_lock lock(m_lock);
    // The wait returns the condition's value, so a free slot is taken even when a stop is already
    // requested.
    if (!m_changed.wait(lock, stop, [this] { return m_running < m_maxRunning; })) {
        return false;
    }
    ++m_running;
    return true;
}

void Jobs::releaseSlot() {
    {
        std::lock_guard lock(m_lock);
        --m_running;
    }
    // Slot waiters and idle waiters share this condition variable; waking just one could wake the
    // wrong kind.
    m_changed.notify_all();
}

} // namespace kestrova::agent
