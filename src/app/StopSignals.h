#pragma once
// While one lives, SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl-C in a terminal) end
// the window at once without leaving partial results: the handler only wakes a watcher
// thread, which removes the partial results and exits with 128 + the signal. Make it on the
// main thread before the window and let it go after; the destructor puts the default
// handlers back and joins the watcher, so no watcher outlives the objects it uses.

#include <thread>

namespace kestrova::app {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::jthread m_watcher;
};

} // namespace kestrova::app
