#pragma once
// The worker threads of one GUI-thread owner (a Job, the AppStore's preparations). Each
// thread gets its own stop token; the destructor requests every stop and joins every
// thread, so no work outlives its owner. Owner's thread only.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

namespace kestrova {

class Workers {
public:
    Workers() = default;
    ~Workers(); // requests stop, then joins; work must notice the stop to let it return
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs body(token), which must not throw, on a new thread and returns that thread's stop
    // source. Threads that have ended are joined first. Throws KestrovaError when the system
    // refuses a thread.
    std::stop_source start(std::function<void(std::stop_token)> body);

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };
    std::list<Worker> m_workers;
};

} // namespace kestrova
