/*
 * Checks three things: how opened files reach the store's picker, when quitting has to ask first,
 * and how a second launch passes its request to the first. The delegate cases share a fixture in
 * which attach() joins the delegate to a store; until then opened files wait in pending(). The
 * instance cases first pass requests through encode() and decode() as plain bytes, then through a
 * real local socket.
 */
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

namespace kestrova::app {
namespace {

// Pumps events until the predicate holds or five seconds pass. The predicate is asked once more at
// the end, so a timeout gives false instead of a hang, and a condition met during the last pump
// still counts.
template <typename Predicate> bool waitForDelegate(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

class Delegate : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    // Declared after scratch, so the folder is there when the store is built and is removed only
    // after the store is gone.
    AppStore store{scratch / "history.json"};
    AppDelegate delegate;
};

TEST_F(Delegate, EarlyFilesWaitInArrivalOrderThenReachThePicker) {
    store.setPickFiles({"/old.mp4"});
    delegate.open({"/a.mp4"});
    // An empty batch adds nothing to the queue and does not clear it.
    delegate.open({});
    delegate.open({"/b.jpg", "/a.mp4"}); // duplicates kept
    EXPECT_EQ(store.pickFiles(), std::vector<fs::path>{"/old.mp4"});
    delegate.attach(store);
    EXPECT_EQ(store.pickFiles(), (std::vector<fs::path>{"/a.mp4", "/b.jpg", "/a.mp4"}));
    EXPECT_TRUE(delegate.pending().empty());

    // Attached: a new batch replaces the waiting one; attaching again delivers nothing.
    delegate.open({"/c.m4a"});
    EXPECT_EQ(store.pickFiles(), std::vector<fs::path>{"/c.m4a"});
    delegate.attach(store);
    EXPECT_EQ(store.pickFiles(), std::vector<fs::path>{"/c.m4a"});
}

TEST_F(Delegate, AsksBeforeQuittingOnlyWhileAToolJobRuns) {
    int asked = 0;
    // Builds a callback that counts its calls and gives a fixed reply. quit is copied because the
    // parameter is gone by the time the callback runs; asked is shared so that both replies add to
    // one count.
    auto answer = [&](bool quit) {
        return [&asked, quit] {
            ++asked;
            return quit;
        };
    };
    EXPECT_TRUE(delegate.shouldTerminate(answer(false))); // no store yet
    delegate.attach(store);
    EXPECT_TRUE(delegate.shouldTerminate(answer(false))); // nothing running
    EXPECT_EQ(asked, 0);

    Job& job = store.session(ToolID::trimVideo).job();
    // The loop has no exit of its own; only checkCancelled() can end it, so the job surely still
    // runs when the quit question comes.
    job.start({}, [](Reporter& reporter) -> Job::Files {
        while (true) {
            reporter.checkCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(job.isRunning());
    EXPECT_FALSE(delegate.shouldTerminate(answer(false))); // Keep Working
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(job.isRunning());

    EXPECT_TRUE(delegate.shouldTerminate(answer(true))); // Quit Anyway stops the job
    EXPECT_EQ(asked, 2);
    // The worker sees the cancel only at its next checkCancelled(), so the end is awaited, not
    // expected at once.
    EXPECT_TRUE(waitForDelegate([&] { return !job.isRunning(); }));
}

TEST(SingleInstanceMessage, RoundTripsAndRefusesForeignText) {
    const LaunchRequest request{ToolID::cutAudio, {"/in/a b.m4a", "/in/ü.wav"}, {"/x\ny.mp4"}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(request)), request);
    EXPECT_EQ(SingleInstance::decode({}), LaunchRequest{});
    // The explicit lengths keep the closing zero byte, which a plain C string would lose. The
    // entries fail for different reasons: no closing zero, a relative path, a tool id in the wrong
    // case and an unknown key.
    for (const QByteArray& bad :
         {QByteArray("file:/a.mp4"), QByteArray("file:relative.mp4\0", 18),
          QByteArray("tool:TrimVideo\0", 15), QByteArray("run:/bin/sh\0", 12)}) {
        EXPECT_EQ(SingleInstance::decode(bad), std::nullopt) << bad.toStdString();
    }
}

TEST(SingleInstanceSocket, ASecondLaunchHandsItsRequestToTheFirst) {
    // Short: a socket's path must fit in about a hundred bytes.
    const QString socket =
        QStringLiteral("/tmp/kestrova-test-%1.socket").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(SingleInstance::handOver(socket, {})); // nobody listens yet

    // A socket file left by an ended run does not stop a new window from listening.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    std::vector<LaunchRequest> received;
    SingleInstance first;
    ASSERT_TRUE(first.listen(socket, [&](const LaunchRequest& r) { received.push_back(r); }));
    // The mask leaves out the owner's bits: what counts is that neither the group nor others can
    // read or write the socket.
    EXPECT_EQ(QFile::permissions(socket) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    const LaunchRequest request{std::nullopt, {}, {"/in/a.mp4", "/in/b.jpg"}};
    bool handed = false;
    // Runs in its own thread because this one must keep pumping events for the listener to receive
    // anything. handed is read only after join(), so the two threads never touch it at the same
    // time.
    std::thread second([&] { handed = SingleInstance::handOver(socket, request); });
    EXPECT_TRUE(waitForDelegate([&] { return !received.empty(); }));
    second.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), request);
}

} // namespace
} // namespace kestrova::app
