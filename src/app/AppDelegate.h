#pragma once
// The application's answers to files that arrive from outside (a second launch, the file
// manager) and to quitting. Files that arrive before the window's store is attached wait in
// arrival order and are handed over on attach. GUI thread only.

#include "core/AppStore.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <vector>

namespace kestrova::app {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Files = std::vector<std::filesystem::path>;
    explicit AppDelegate(QObject* parent = nullptr) : QObject(parent) {}

    // Connects the store and gives it the files that waited, replacing its waiting files.
    void attach(AppStore& store);
    // Files opened with the app: the store's waiting files when attached, else kept.
    void open(const Files& files);
    const Files& pending() const { return m_pending; }

    // Whether the app may end now. With a tool job running, `askQuitAnyway` is asked (true:
    // quit anyway) and, when it agrees, every running job is cancelled; the jobs are waited
    // for when the store goes.
    bool shouldTerminate(const std::function<bool()>& askQuitAnyway);

private:
    QPointer<AppStore> m_store;
    Files m_pending;
};

} // namespace kestrova::app
