/*
 * Hands arriving files to the attached store or keeps them until one is attached, and holds back
 * quitting while jobs run until the user agrees.
 */
#include "AppDelegate.h"

namespace kestrova::app {

void AppDelegate::attach(AppStore& store) {
    m_store = &store;
    // setPickFiles replaces what the store holds, so an empty list must not be handed over.
    if (m_pending.empty()) {
        return;
    }
    store.setPickFiles(std::exchange(m_pending, {}));
}

void AppDelegate::open(const Files& files) {
    if (files.empty()) {
        return;
    }
    if (m_store) {
        m_store->setPickFiles(files);
    } else {
        m_pending.insert(m_pending.end(), files.begin(), files.end());
    }
}

bool AppDelegate::shouldTerminate(const std::function<bool()>& askQuitAnyway) {
    if (!m_store || m_store->runningCount() == 0) {
        return true;
    }
    if (!askQuitAnyway()) {
        return false;
    }
    for (ToolID tool : ToolIDs::allCases()) {
        Job& job = m_store->session(tool).job();
        if (job.isRunning()) {
            job.cancel();
        }
    }
    return true;
}

} // namespace kestrova::app
