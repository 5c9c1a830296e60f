// The window's speed, measured in one process on the offscreen platform:
//   start   the app's window from construction to its first painted frame, beside an empty
//           main window made the same way (the floor); goal 300 ms
//   history the history page with 500 entries, from the route change to its first paint;
//           goal 100 ms
//   search  one keystroke in the sidebar's search field until the list is repainted; goal
//           16 ms (median, 90th percentile and worst of a typed word, typed and erased several
//           times)
// Prints one line per figure. Runs in a scratch home, so the person's data is never read.
#include "BenchWindow.h"
#include "app/KestrovaApp.h"
#include "app/MainWindow.h"
#include "app/Sidebar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace kestrova;
using bench::PaintWatch;
using bench::type;

// Milliseconds from `start()` until `target` (or a child) has painted.
template <typename Start> double untilPainted(QWidget* target, Start start) {
    PaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    QWidget* watched = start();
    if (!watched) {
        watched = target;
    }
    watched->installEventFilter(&watch);
    for (QWidget* child : watched->findChildren<QWidget*>()) {
        child->installEventFilter(&watch);
    }
    while (!watch.painted && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double openWindow(QWidget* window) {
    PaintWatch watch;
    window->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    window->show();
    while (!watch.painted && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    window->removeEventFilter(&watch);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    bench::useScratchHome(scratch);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));

    { // Warm-up: the style, fonts and platform load once per process, for both sides alike.
        QWidget warm;
        openWindow(&warm);
    }
    double floor = 0;
    {
        QElapsedTimer clock;
        clock.start();
        QMainWindow empty;
        empty.resize(1180, 780);
        openWindow(&empty);
        floor = double(clock.nsecsElapsed()) / 1e6;
    }
    QElapsedTimer clock;
    clock.start();
    app::KestrovaApp app({QStringLiteral("kestrova")});
    PaintWatch watch;
    app.window().installEventFilter(&watch);
    app.appear();
    while (!watch.painted && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    app.window().removeEventFilter(&watch);
    const double start = double(clock.nsecsElapsed()) / 1e6;
    std::printf("window start to first frame: %.1f ms (empty main window %.1f ms; goal 300 ms)\n",
                start, floor);

    AppStore& store = app.store();
    std::vector<std::filesystem::path> outputs;
    for (int i = 0; i < 500; ++i) {
        outputs.push_back(scratch.path().toStdString() + "/out/clip " + std::to_string(i) + ".mp4");
    }
    store.record(ToolID::compressVideo, outputs);
    const double history = untilPainted(&app.window(), [&] {
        store.setRoute(Route{Route::Kind::history});
        return app.window().page();
    });
    std::printf("history with %zu entries opens: %.1f ms (goal 100 ms)\n", store.history().size(),
                history);
    store.setRoute(Route{Route::Kind::home});
    QApplication::processEvents();

    QLineEdit* search = app.window().sidebar()->searchField();
    QWidget* list = app.window().sidebar()->list()->viewport();
    search->setFocus();
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (QChar c : QStringLiteral("compress")) {
            keystrokes.push_back(untilPainted(list, [&] {
                type(search, c, c.toUpper().unicode());
                return list;
            }));
        }
        for (int i = 0; i < 8; ++i) {
            keystrokes.push_back(untilPainted(list, [&] {
                type(search, QChar(), Qt::Key_Backspace);
                return list;
            }));
        }
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    // The worst key mostly measures the machine's other load; the 90th percentile does not.
    std::printf("search keystroke updates the sidebar: median %.2f ms, 90th percentile %.2f ms, "
                "worst %.2f ms over %zu keys (goal 16 ms)\n",
                keystrokes[keystrokes.size() / 2], keystrokes[keystrokes.size() * 9 / 10],
                keystrokes.back(), keystrokes.size());
    return 0;
}
