/*
 * Runs jobs and file preparation on real background work and checks what the user would see:
 * phase, status, progress, outputs and history. The work reports through a Reporter, and its
 * updates show up while the test pumps the Qt event loop, so tests wait for a state instead of
 * reading it at once. Gates hold the work at a known point, which keeps cancel, restart and
 * destruction from depending on timing. Two rules run through the tests: a finished run can no
 * longer change what is shown, and destroying an owner waits for its work.
 */
#include "core/Job.h"
#include "TestSupport.h"
#include "core/AppStore.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova {
namespace {

// Pumps the event loop until `done` holds or five seconds pass.
template <typename Predicate> bool waitFor(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        // The limit of 10 ms per round keeps a steady stream of events from holding up the check
        // of the condition and the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asks once more, so a condition met in the last round still counts as success after the
    // deadline has passed.
    return done();
}

// A gate the work waits on, so a test can act while the job is running.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // Goes from false to true once and is not reset, so each use needs its own Gate. A wait() that
    // comes after release() returns at once.
    bool open = false;
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock);
        // The condition guards against spurious wake-ups and against a release() that came before
        // the wait, which a bare wait would miss.
        changed.wait(guard, [&] { return open; });
    }
};

class JobRuns : public ::testing::Test {
protected:
    // Settings outlive a single test, so a reveal option switched on by one test would otherwise
    // leak into the next.
    void SetUp() override { Settings::remove(Settings::kRevealWhenDone); }
    // Must stay above the store, whose initializer uses this folder. Members are destroyed in
    // reverse order, so the store also goes first, while its folder still exists.
    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
};

TEST_F(JobRuns, FinishesDoneRecordsHistoryAndIgnoresASecondStart) {
    Job& job = store.session(ToolID::trimVideo).job();
    Gate gate;
    // Atomic because the work would count on its own thread while the test reads here.
    std::atomic<int> secondCalls = 0;
    job.start({"/in/a.mov"}, [&](Reporter& reporter) {
        reporter.status("Trimming…");
        reporter.progress(0.5);
        gate.wait();
        return Job::Files{"/out/a trimmed.mov"};
    });
    // No events have been pumped yet, so start() itself must mark the job as running. That is what
    // lets the second start below be refused.
    EXPECT_TRUE(job.isRunning());
    EXPECT_EQ(store.runningCount(), 1);
    job.start({"/in/b.mov"}, [&](Reporter&) {
        ++secondCalls;
        return Job::Files{};
    });
    // The refused start must leave the inputs alone too, or the page would show a file that is not
    // being worked on.
    EXPECT_EQ(job.inputs(), Job::Files{"/in/a.mov"});
    job.reset();
    EXPECT_TRUE(job.isRunning()) << "reset is ignored while running";
    ASSERT_TRUE(waitFor([&] { return job.status() == "Trimming…"; }));
    gate.release();
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    EXPECT_EQ(secondCalls, 0);
    // The work reported no more than 0.5; finishing is what fills the bar.
    EXPECT_EQ(job.progress(), 1);
    EXPECT_EQ(job.outputs(), Job::Files{"/out/a trimmed.mov"});
    EXPECT_GE(job.elapsed(), 0);
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history()[0].tool, ToolID::trimVideo);
    EXPECT_EQ(store.runningCount(), 0);
}

// Empty outputs mean there is nothing to show, so the job goes back to idle instead of done. The
// 0.7 already reported has to be cleared with it.
TEST_F(JobRuns, RunWithoutOutputEndsIdleWithoutHistory) {
    Job& job = store.session(ToolID::cutAudio).job();
    job.start({}, [](Reporter& reporter) {
        reporter.progress(0.7);
        return Job::Files{};
    });
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
    EXPECT_EQ(job.phase(), Job::Phase::idle);
    EXPECT_EQ(job.progress(), 0);
    EXPECT_EQ(job.status(), "");
    EXPECT_TRUE(store.history().empty());
}

// A failed run sets no duration, so a job without an earlier success stays at 0. Unlike the reset
// during a run, this one takes effect and clears the error.
TEST_F(JobRuns, FailureShowsTheMessageAndKeepsThePreviousElapsed) {
    Job& job = store.session(ToolID::compressVideo).job();
    job.start({}, [](Reporter&) -> Job::Files { throw KestrovaError("No video track."); });
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::failed; }));
    EXPECT_EQ(job.error(), "No video track.");
    EXPECT_EQ(job.elapsed(), 0);
    job.reset();
    EXPECT_EQ(job.phase(), Job::Phase::idle);
    EXPECT_FALSE(job.error());
}

TEST_F(JobRuns, CancelEndsIdleWithCancelledEvenWhenWorkThrowsItsOwnError) {
    Job& job = store.session(ToolID::compressVideo).job();
    Gate gate;
    job.start({}, [&](Reporter& reporter) -> Job::Files {
        reporter.progress(0.4);
        gate.wait();
        throw KestrovaError("The export failed.");
    });
    // The fraction must arrive before the cancel, because the test later expects the bar to stay
    // at exactly this value. The gate keeps the work from ending in the meantime.
    ASSERT_TRUE(waitFor([&] { return job.progress() == 0.4; }));
    job.cancel();
    // Released after the cancel, so the work throws its own error in a run already marked as
    // cancelled. The cancel must win: idle and no error text, rather than failed.
    gate.release();
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
    EXPECT_EQ(job.phase(), Job::Phase::idle);
    EXPECT_EQ(job.status(), "Cancelled");
    EXPECT_EQ(job.progress(), 0.4) << "the bar keeps the last fraction";
    EXPECT_FALSE(job.error());

    job.start({}, [](Reporter& reporter) -> Job::Files {
        while (true) {
            reporter.checkCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Comes straight after start(), perhaps before the work has begun. The loop has no other way
    // out, so a lost cancel would show as a timeout.
    job.cancel();
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
    EXPECT_EQ(job.status(), "Cancelled");
}

TEST_F(JobRuns, ACancelInsideAStepThatTriesAnAlternativeStillEndsTheRun) {
    // The shape of an engine's optional last step: any failure keeps the earlier result.
    // A cancel must not count as such a failure.
    Job& job = store.session(ToolID::compressVideo).job();
    std::atomic<bool> keptEarlierResult = false;
    job.start({}, [&](Reporter& reporter) {
        reporter.progress(0.5);
        try {
            while (true) {
                reporter.checkCancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const std::exception&) {
            keptEarlierResult = true;
        }
        return Job::Files{"/out/a compressed.mp4"};
    });
    ASSERT_TRUE(waitFor([&] { return job.progress() == 0.5; }));
    job.cancel();
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
    EXPECT_FALSE(keptEarlierResult);
    EXPECT_EQ(job.phase(), Job::Phase::idle);
    EXPECT_EQ(job.status(), "Cancelled");
    EXPECT_TRUE(store.history().empty());
}

TEST_F(JobRuns, LateMessagesDoNotMoveTheBar) {
    Job& job = store.session(ToolID::videoToGIF).job();
    std::shared_ptr<Reporter> kept;
    job.start({}, [&](Reporter& reporter) {
        // A shared pointer keeps the reporter alive after its run, which stands in for a callback
        // that fires late.
        kept = reporter.shared_from_this();
        return Job::Files{"/out.gif"};
    });
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    kept->progress(0.2);
    kept->status("late");
    // Gives any update that was queued by mistake the chance to arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(job.progress(), 1);
    EXPECT_EQ(job.status(), "");
}

TEST_F(JobRuns, RevealsOutputsOnlyWhenAsked) {
    Job& job = store.session(ToolID::removeAudio).job();
    Job::Files revealed;
    job.setRevealer([&](const Job::Files& files) { revealed = files; });
    job.start({}, [](Reporter&) { return Job::Files{"/a.mp4"}; });
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    // Proves something because SetUp removed the option: the revealer is set, yet the finished run
    // must not call it.
    EXPECT_TRUE(revealed.empty());
    Settings::setBool(Settings::kRevealWhenDone, true);
    job.start({}, [](Reporter&) { return Job::Files{"/a.mp4", "/b.mp4"}; });
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    EXPECT_EQ(revealed, (Job::Files{"/a.mp4", "/b.mp4"}));
}

TEST_F(JobRuns, ARunStartsWithoutAnOutputFolderOverride) {
    Job& job = store.session(ToolID::trimVideo).job();
    // Starts with a value, so an empty result proves both that the work ran and that it saw no
    // override.
    std::optional<fs::path> seen = fs::path("unset");
    job.start({}, [&](Reporter& reporter) {
        seen = reporter.context().folderOverride;
        return Job::Files{};
    });
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
    EXPECT_FALSE(seen);
}

TEST_F(JobRuns, ReleasingAJobWhileItRunsStopsAndJoinsItsWork) {
    Gate entered;
    // Owned by the test and not by a session, so it can be destroyed in the middle of a run.
    auto job = std::make_unique<Job>(ToolID::trimVideo, &store);
    std::atomic<bool> returned = false;
    job->start({}, [&](Reporter& reporter) {
        // The gate works in the other direction here: the work opens it to tell the test that it
        // is inside.
        entered.release();
        while (!reporter.isCancelled()) {
            reporter.progress(0.5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The pause makes the check meaningful: a destructor that merely asks the work to stop
        // would return before the flag is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        returned = true;
        return Job::Files{"/x"};
    });
    entered.wait();
    // This is the reset of the unique_ptr, which destroys the job, and not Job::reset(), which is
    // ignored during a run.
    job.reset();
    EXPECT_TRUE(returned) << "the work ended before the job was gone";
    // Lets updates queued for the destroyed job come up, which must neither touch it nor record
    // the returned "/x".
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.history().empty());
}

TEST_F(JobRuns, OpenKeepsAcceptedFilesAndOnlyTheFirstForSingleFileTools) {
    // Without files, open just shows the page.
    store.open(ToolID::trimVideo, {});
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::trimVideo));
    store.open(ToolID::trimVideo, {"/a.mov", "/b.mp4", "/c.mkv"});
    // Files reach the session some time after open() returns, so the test waits for them instead
    // of reading at once.
    ASSERT_TRUE(waitFor([&] { return !store.session(ToolID::trimVideo).files().empty(); }));
    EXPECT_EQ(store.session(ToolID::trimVideo).files(), Job::Files{"/a.mov"});
    store.open(ToolID::compressVideo, {"/a.mov", "/notes.txt", "/c.mkv"});
    ASSERT_TRUE(waitFor([&] { return !store.session(ToolID::compressVideo).files().empty(); }));
    // The text file is dropped and the order kept. No preparer is set in this test, so the mkv
    // arrives under its own path.
    EXPECT_EQ(store.session(ToolID::compressVideo).files(), (Job::Files{"/a.mov", "/c.mkv"}));
}

TEST_F(JobRuns, OpenUsesThePreparedCopiesAndShowsTheirError) {
    store.setPreparer([](const Job::Files& files, ToolID,
                         const std::function<void(std::optional<std::string>)>& status, Reporter&) {
        // Messages during the work and the final error share the session's preparing text; once
        // the copies are in, the error is what remains.
        status("Converting a.mkv…");
        Job::Files copies;
        for (const auto& file : files) {
            // "/a.mkv" becomes "/a.mkv.mp4", so the test can tell a prepared copy from the
            // original.
            copies.push_back(file.string() + ".mp4");
        }
        return AppStore::Prepared{copies, "One file could not be converted."};
    });
    store.open(ToolID::trimVideo, {"/a.mkv"});
    ToolSession& session = store.session(ToolID::trimVideo);
    ASSERT_TRUE(waitFor([&] { return !session.files().empty(); }));
    EXPECT_EQ(session.files(), Job::Files{"/a.mkv.mp4"});
    EXPECT_EQ(session.preparing(), "One file could not be converted.");
}

TEST_F(JobRuns, AReporterKeptFromAnEarlierRunDoesNotMoveTheNextRun) {
    Job& job = store.session(ToolID::videoToGIF).job();
    std::shared_ptr<Reporter> kept;
    job.start({}, [&](Reporter& reporter) {
        kept = reporter.shared_from_this();
        return Job::Files{"/out.gif"};
    });
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    Gate gate;
    job.start({}, [&](Reporter& reporter) {
        reporter.status("Second run");
        gate.wait();
        return Job::Files{};
    });
    // Waits until the second run has reported, so the old reporter speaks while another run is
    // active on the same job.
    ASSERT_TRUE(waitFor([&] { return job.status() == "Second run"; }));
    kept->progress(0.9);
    kept->status("from the first run");
    QCoreApplication::processEvents();
    // The second run reports no progress of its own, so any value but 0 would have come from the
    // first run's reporter.
    EXPECT_EQ(job.progress(), 0);
    EXPECT_EQ(job.status(), "Second run");
    gate.release();
    ASSERT_TRUE(waitFor([&] { return !job.isRunning(); }));
}

TEST_F(JobRuns, AStoreDestroyedWhileInputsArePreparedStopsAndJoinsThePreparation) {
    Gate entered;
    std::atomic<bool> returned = false;
    auto doomed = std::make_unique<AppStore>(scratch / "other.json");
    doomed->setPreparer([&](const Job::Files& files, ToolID,
                            const std::function<void(std::optional<std::string>)>& status,
                            Reporter& reporter) {
        entered.release();
        // Keep reporting until the store asks to stop, then take a moment to wind down.
        while (!reporter.isCancelled()) {
            // Sends messages without a pause, so some are likely still under way when the store is
            // destroyed.
            status("Converting…");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A message sent after the stop request must be harmless, as the store is already being
        // torn down.
        status("Still here");
        returned = true;
        // The request to stop has been made by now, so this leaves the preparer and the result
        // below is not returned.
        reporter.checkCancelled();
        return AppStore::Prepared{files, std::nullopt};
    });
    doomed->open(ToolID::trimVideo, {"/a.mkv"});
    entered.wait();
    doomed.reset();
    EXPECT_TRUE(returned) << "the preparation ended before the store was gone";
    QCoreApplication::processEvents();
}

TEST_F(JobRuns, APreparerThatThrowsAnythingKeepsTheFilesAndShowsASentence) {
    // Throws an int, which a handler for std::exception would miss, so the store has to catch
    // everything. The return type is spelled out because a body without a return statement would
    // be taken as void.
    store.setPreparer([](const Job::Files&, ToolID,
                         const std::function<void(std::optional<std::string>)>&,
                         Reporter&) -> AppStore::Prepared { throw 42; });
    store.open(ToolID::trimVideo, {"/a.mkv"});
    ToolSession& session = store.session(ToolID::trimVideo);
    ASSERT_TRUE(waitFor([&] { return !session.files().empty(); }));
    // A failed preparation falls back to the original file, so the user's choice is not lost, and
    // a general sentence takes the place of the missing error text.
    EXPECT_EQ(session.files(), Job::Files{"/a.mkv"});
    EXPECT_EQ(session.preparing(), "Something went wrong. The details are in the log.");
}

} // namespace
} // namespace kestrova
