#include "ui/tools/LatestLoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace kestrova::ui {
namespace {

template <typename Predicate> bool waitFor(Predicate done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A read stopped by cancellation ends without a result, and the loader goes on serving
// later reads; the cancellation never escapes the worker thread.
TEST(LatestLoad, ACancelledReadAppliesNothing) {
    LatestLoad load;
    std::atomic<bool> stopped = false;
    std::optional<int> applied;
    load.start<int>(
        [&](std::stop_token) -> int {
            stopped = true;
            throw Cancelled();
        },
        [&](int value) { applied = value; });
    ASSERT_TRUE(waitFor([&] { return stopped.load(); }));
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(applied);

    load.start<int>([](std::stop_token) { return 7; }, [&](int value) { applied = value; });
    ASSERT_TRUE(waitFor([&] { return applied.has_value(); }));
    EXPECT_EQ(applied, 7);
}

} // namespace
} // namespace kestrova::ui
