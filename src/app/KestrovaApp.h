#pragma once
// The windowed life of the program: prepares the process-wide services in their order,
// makes the one store and the main window, and takes requests from later launches.
// Construct after the QApplication, on the GUI thread; run() returns when the app ends.

#include "AppDelegate.h"
#include "ShellModel.h"
#include "core/AppStore.h"
#include "selftest/SelfTest.h"

#include <QStringList>

#include <memory>
#include <thread>

namespace kestrova::app {

class MainWindow;
class SingleInstance;

class KestrovaApp {
public:
    // `arguments`: the process's arguments, the program first.
    explicit KestrovaApp(QStringList arguments);
    ~KestrovaApp(); // closes the window, then waits for the store's work

    // Shows the window and runs the event loop; returns the exit status.
    int run();
    // Runs the self-test with the window hidden and ends the loop with its exit status.
    int runSelfTest(const SelfTest::Arguments& arguments);
    // What run() does before the loop: show the window, attach the store, honour the
    // launch's request once. Exposed for tests and benchmarks.
    void appear();
    MainWindow& window() { return *m_window; }
    AppStore& store() { return *m_store; }
    AppDelegate& delegate() { return m_delegate; }

    // The request of a later launch: its files go to the picker, a tool request opens it.
    void receive(const LaunchRequest& request);

private:
    // The updater's checks (automatic ones when switched on) and the --install-update road.
    void startUpdates();

    QStringList m_arguments;
    std::jthread m_speechLoad;
    AppDelegate m_delegate;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<SingleInstance> m_instance;
    bool m_appeared = false;
};

// The program's windowed entry: hands the launch to a running window when there is one,
// else runs a new window; with "--selftest" runs the self-test offscreen instead. Returns the exit
// status.
int runWindow(int argc, char** argv);

} // namespace kestrova::app
