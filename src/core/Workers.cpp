/*
 * Keeps a list of running threads, each with a flag its thread sets after the body returns.
 * Starting a new worker first clears out the flagged ones; destruction stops and joins the rest.
 */
#include "Workers.h"

#include "KestrovaError.h"
#include "Log.h"

#include <system_error>

namespace kestrova {

Workers::~Workers() {
    // Every stop is requested before the first join, so the workers wind down side by side.
    for (Worker& worker : m_workers) {
        worker.thread.request_stop();
    }
    // The jthreads join as the list goes.
}

std::stop_source Workers::start(std::function<void(std::stop_token)> body) {
    // Erasing an entry joins its jthread, a short wait since the body has already returned.
    m_workers.remove_if([](const Worker& worker) { return worker.ended->load(); });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread([body = std::move(body), ended](std::stop_token token) {
            body(std::move(token));
            ended->store(true);
        });
        std::stop_source source = thread.get_stop_source();
        m_workers.push_back({std::move(ended), std::move(thread)});
        return source;
    } catch (const std::system_error& error) {
        Log::warning(std::string("worker thread: ") + error.what());
        throw KestrovaError(
            "Kestrova couldn't start this task. Close some programs and try again.");
    }
}

} // namespace kestrova
