/*
 * Steps VideoModelStore through its states while a setup starts, reports, ends, fails, is
 * cancelled or is removed. The store reaches the model through a Runner of callbacks, and
 * FakeModel supplies one whose install blocks until the test calls finish or the store asks it to
 * stop. Setups run beside the test, so an end is awaited with test::waitFor, while what install,
 * cancel or remove change at once is read directly. The last test builds a store without a Runner
 * and meets the real VideoModel, which this platform doesn't support.
 */
#include "aivideo/VideoModelStore.h"
#include "TestSupport.h"
#include "aivideo/VideoModelFolder.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Kind = VideoModelStore::State::Kind;

// A model folder on disk whose setup the test steps through: each setup reports "Fetching"
// and then waits until the test lets it end (ok, fail) or it is stopped.
struct FakeModel {
    test::ScratchDir scratch;
    fs::path folder = scratch / "AI Video Model";
    std::optional<std::string> reason;
    // Atomic, like setups, because the running setup writes it while the test's own thread may
    // read it.
    std::atomic<bool> installed = false;
    std::atomic<int> setups = 0;
    std::mutex lock;
    std::condition_variable wake;
    // A single slot, written and emptied under lock. The setup that reads it takes the value out,
    // so one finish can't end two setups in a row.
    std::optional<std::string> outcome; // "ok" or an error text
    std::function<void(const std::string&, double)> lastProgress;

    void finish(const std::string& how) {
        std::lock_guard guard(lock);
        // May be set before the setup gets to its wait; the wait looks at the slot first and then
        // doesn't block.
        outcome = how;
        wake.notify_all();
    }

    // Every callback but diskUsage holds this pointer, so the FakeModel has to outlive the store.
    // The tests declare it first, which destroys it last.
    VideoModelStore::Runner runner() {
        return {
            .unsupportedReason = [this] { return reason; },
            .isInstalled = [this] { return installed.load(); },
            .folder = [this] { return folder; },
            .diskUsage = [] { return std::int64_t(4096); },
            .install =
                [this](const std::function<void(const std::string&, double)>& progress,
                       std::stop_token stop) {
                    ++setups;
                    {
                        // The inner block gives the lock back before progress runs and before the
                        // same mutex is taken again below; it isn't recursive, so keeping it would
                        // deadlock.
                        std::lock_guard guard(lock);
                        lastProgress = progress;
                    }
                    progress("Fetching 1 of 17", 0.25);
                    std::unique_lock guard(lock);
                    std::stop_callback onStop(stop, [this] { wake.notify_all(); });
                    wake.wait(guard, [&] { return outcome || stop.stop_requested(); });
                    const std::optional<std::string> how = std::exchange(outcome, std::nullopt);
                    // Tested before how is read: a stopped setup may have no outcome, and
                    // dereferencing an empty optional is undefined.
                    if (stop.stop_requested()) {
                        throw KestrovaError("stopped"); // any error after a stop counts as one
                    }
                    if (*how != "ok") {
                        throw KestrovaError(*how);
                    }
                    // The folder appears only after a setup that went well, so a failed or stopped
                    // one leaves nothing on disk.
                    fs::create_directories(folder);
                    installed = true;
                },
            .remove =
                [this] {
                    fs::remove_all(folder);
                    installed = false;
                },
        };
    }
};

// The condition never holds, so the wait runs its full time. Tests use it before checking that
// something has not changed.
void settle(int ms = 100) {
    test::waitFor([] { return false; }, ms);
}

TEST(VideoModelStore, FollowsASetupFromStartToReady) {
    FakeModel model;
    VideoModelStore store(model.runner());
    EXPECT_EQ(store.state().kind, Kind::notInstalled);
    store.install();
    // No wait is needed: install switches the state and the stage before it returns, ahead of any
    // report from the setup.
    EXPECT_EQ(store.state().kind, Kind::installing);
    EXPECT_EQ(store.stage(), "Starting…");
    ASSERT_TRUE(test::waitFor([&] { return store.stage() == "Fetching 1 of 17"; }));
    EXPECT_DOUBLE_EQ(store.progress(), 0.25);

    store.install(); // refused while one runs
    store.refresh(); // changes nothing while one runs
    EXPECT_EQ(store.state().kind, Kind::installing);
    EXPECT_EQ(store.stage(), "Fetching 1 of 17");

    model.finish("ok");
    ASSERT_TRUE(test::waitFor([&] { return store.isReady(); }));
    // Still one, so the second install above was dropped and not queued for later.
    EXPECT_EQ(model.setups, 1);
    ASSERT_TRUE(test::waitFor([&] { return store.onDisk() == 4096; }));
    // A report that arrives after the end changes nothing.
    model.lastProgress("late", 0.9);
    // Gives the late report time to arrive; the stage checked next must still be the old one.
    settle();
    EXPECT_EQ(store.stage(), "Fetching 1 of 17");
}

TEST(VideoModelStore, AFailureStaysUntilTheNextRefreshAndACancelIsNotOne) {
    FakeModel model;
    VideoModelStore store(model.runner());
    store.install();
    model.finish("The disk is full.");
    ASSERT_TRUE(test::waitFor([&] { return store.state().kind == Kind::failed; }));
    EXPECT_EQ(store.state().text, "The disk is full.");
    // A refresh works the state out afresh, and with nothing installed the failure gives way to
    // notInstalled.
    store.refresh();
    EXPECT_EQ(store.state().kind, Kind::notInstalled);

    store.cancel(); // nothing runs: nothing happens
    EXPECT_EQ(store.state().kind, Kind::notInstalled);
    store.install();
    store.cancel();
    // The stopped setup ends by throwing, yet the store must take that as a cancel and not show it
    // as failed.
    ASSERT_TRUE(test::waitFor([&] { return store.state().kind != Kind::installing; }));
    EXPECT_EQ(store.state().kind, Kind::notInstalled);
}

TEST(VideoModelStore, RemoveStopsASetupAndALateEndLeavesTheNextOneAlone) {
    FakeModel model;
    VideoModelStore store(model.runner());
    store.install();
    ASSERT_TRUE(test::waitFor([&] { return store.stage() == "Fetching 1 of 17"; }));
    store.remove();
    EXPECT_EQ(store.state().kind, Kind::notInstalled);
    store.install(); // a new setup while the old one may still be ending
    EXPECT_EQ(store.state().kind, Kind::installing);
    // Long enough for the first setup to end with its error, which must not touch the state of the
    // second one.
    settle(200);
    EXPECT_EQ(store.state().kind, Kind::installing);
    model.finish("ok");
    ASSERT_TRUE(test::waitFor([&] { return store.isReady(); }));
    store.remove();
    EXPECT_EQ(store.state().kind, Kind::notInstalled);
    ASSERT_TRUE(test::waitFor([&] { return store.onDisk() == 0; }));
    EXPECT_FALSE(fs::exists(model.folder));
}

TEST(VideoModelStore, OnThisPlatformTheModelIsUnsupportedAndInstallingFailsAtOnce) {
    VideoModelStore store;
    const std::string reason = *VideoModel::unsupportedReason();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(store.state(), (VideoModelStore::State{Kind::unsupported, reason}));
    EXPECT_FALSE(store.isReady());
    store.install();
    // The store does start the setup here; the real install then throws the reason, which arrives
    // as a failure. The refresh below turns it back into unsupported.
    ASSERT_TRUE(test::waitFor([&] { return store.state().kind == Kind::failed; }));
    EXPECT_EQ(store.state().text, reason);
    EXPECT_FALSE(fs::exists(VideoModel::folder()));
    store.refresh();
    EXPECT_EQ(store.state().kind, Kind::unsupported);
    store.remove(); // no folder: still unsupported, nothing on disk
    EXPECT_EQ(store.state().kind, Kind::unsupported);
    ASSERT_TRUE(test::waitFor([&] { return store.onDisk() == 0; }));
}

} // namespace
} // namespace kestrova
