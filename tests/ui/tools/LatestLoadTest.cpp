#include "ui/tools/LatestLoad.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kestrova::ui::tools {
namespace {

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
    ASSERT_TRUE(test::waitFor([&] { return stopped.load(); }));
    test::waitFor([] { return false; }, 200); // lets a result on its way arrive
    EXPECT_FALSE(applied);

    load.start<int>([](std::stop_token) { return 7; }, [&](int value) { applied = value; });
    ASSERT_TRUE(test::waitFor([&] { return applied.has_value(); }));
    EXPECT_EQ(applied, 7);
}

} // namespace
} // namespace kestrova::ui::tools
