/*
 * Drives a tool page's frame, its drop zone, its job status view and its results card with real
 * jobs and real widgets. A test lists files in the session and starts a job whose work runs beside
 * the test's thread, often held by an atomic flag so that the running state can be looked at. The
 * job's phase and texts reach the widgets through the event loop, so the tests wait with waitFor
 * and usually turn the loop once more before they read a label. Widgets are found by object name,
 * and most checks ask only for the one that is shown.
 */
#include "ui/kit/ToolScaffold.h"
#include "core/KestrovaError.h"
#include "ui/kit/FileDropZone.h"
#include "ui/kit/JobStatusView.h"
#include "ui/kit/ToolIcon.h"

#include "ShownText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace kestrova;
using namespace kestrova::ui;
namespace fs = std::filesystem;

namespace {

// Turns the event loop until the condition holds or the time is up. The condition is asked once
// more at the end, so one that came true during the last turn still counts. With a condition that
// is never true this is a plain pause that keeps events flowing.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        // The 20 ms cap keeps a flood of events from putting off the next look at the condition.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Searches the whole tree below the parent and gives null when no child has both the name and the
// type.
template <typename T> T* child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// The shown one of the buttons of that name (removed rows go later, hidden).
QToolButton* shownButton(QWidget& parent, const char* name) {
    for (QToolButton* button : parent.findChildren<QToolButton*>(QString::fromLatin1(name))) {
        // isVisibleTo asks whether the button would show if the parent did, so the answer does not
        // depend on the parent being on screen.
        if (button->isVisibleTo(&parent)) {
            return button;
        }
    }
    return nullptr;
}

// The text of the shown label of that name (the drop zone's two states share names).
QString visibleText(QWidget& parent, const char* name) {
    for (QLabel* label : parent.findChildren<QLabel*>(QString::fromLatin1(name))) {
        if (label->isVisibleTo(&parent)) {
            return label->text();
        }
    }
    // No shown label gives an empty string, which is how a test checks that a text is absent.
    return {};
}

// Shortcuts act in the active window, so tests that send Ctrl+Return have to wait for activation.
// ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test goes on.
void showActive(QWidget& widget) {
    widget.show();
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

class ToolScaffoldTest : public ::testing::Test {
protected:
    // The order of these members matters: the store's history file lies in this folder and the
    // session is a reference into the store. They are built from top to bottom and destroyed the
    // other way round.
    test::ScratchDir dir;
    AppStore store{dir / "history.json"};
    const ToolInfo& tool = ToolIDs::info(ToolID::compressVideo);
    ToolSession& session = store.session(tool.id);
};

TEST_F(ToolScaffoldTest, RunsThroughRunningToDoneThenFailure) {
    // The sizes are chosen for the total checked below: two inputs of 1000 bytes make 2000.
    test::writeFile(dir / "a.mp4", std::string(1000, 'a'));
    test::writeFile(dir / "b.mp4", std::string(1000, 'b'));
    session.setFiles({dir / "a.mp4", dir / "b.mp4"});
    ToolScaffold frame(tool, session);
    frame.setRunTitle(QStringLiteral("Compress 2 Videos"));
    // Atomic because the job's work reads it on another thread while the test sets it; runs is
    // touched only by the run action, on the test's own thread.
    std::atomic<bool> release{false};
    int runs = 0;
    frame.setRunAction([&] {
        ++runs;
        // The work gets its own copy of the folder's path, which hides the fixture's dir inside
        // the lambda.
        session.job().start(session.files(), [&, dir = dir.path()](Reporter& reporter) {
            reporter.progress(0.4);
            reporter.status("Compressing a.mp4");
            // Holds the job at 40% until the test has looked at the running state. Without it the
            // job could be done before the first check.
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            test::writeFile(dir / "a small.mp4", std::string(250, 'a'));
            test::writeFile(dir / "b small.mp4", std::string(1000, 'b'));
            return Job::Files{dir / "a small.mp4", dir / "b small.mp4"};
        });
    });
    frame.resize(900, 700);
    showActive(frame);
    auto* run = child<QPushButton>(frame, "run");
    ASSERT_TRUE(run && run->isVisible() && run->isEnabled());
    // "&" is shown, not taken as a shortcut mark.
    frame.setRunTitle(QStringLiteral("Write Titles & Chapters"));
    // Qt takes a single "&" in a button's text as a shortcut mark, so it has to be doubled there.
    // The accessible name is not read that way and keeps one.
    EXPECT_EQ(run->text(), QStringLiteral("Write Titles && Chapters"));
    EXPECT_EQ(run->accessibleName(), QStringLiteral("Write Titles & Chapters"));

    // The key goes to the frame, not to the button, so this tests the shortcut and not a focused
    // button.
    QTest::keyClick(&frame, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(waitFor([&] { return visibleText(frame, "percent") == "40%"; }));
    EXPECT_EQ(visibleText(frame, "runningStatus"), QStringLiteral("Compressing a.mp4"));
    EXPECT_FALSE(run->isEnabled());
    QTest::keyClick(&frame, Qt::Key_Return, Qt::ControlModifier); // no second run meanwhile
    EXPECT_EQ(runs, 1);
    // The list is locked while running, and a drop is refused.
    EXPECT_FALSE(child<QPushButton>(frame, "clearAll")->isEnabled());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "c.mp4").string()))});
    // The refusal has to show in the return value, and after a turn of the loop the list must
    // still hold the two files.
    EXPECT_FALSE(frame.dropZone()->drop(data));
    QApplication::processEvents();
    EXPECT_EQ(session.files().size(), 2u);

    release = true;
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::done; }));
    // The phase may change before the widgets have caught up; one more turn lets queued updates
    // reach them.
    QApplication::processEvents();
    EXPECT_EQ(visibleText(frame, "doneTitle"), QStringLiteral("Done: 2 files"));
    auto* total = child<QWidget>(frame, "total");
    ASSERT_TRUE(total && total->isVisibleTo(&frame));
    EXPECT_EQ(child<QLabel>(*total, "sizes")->text(), QStringLiteral("2 KB → 1 KB"));
    auto* badge = total->findChild<Badge*>();
    ASSERT_TRUE(badge);
    // The outputs are 250 + 1000 = 1250 bytes, so 750 of 2000 are saved. That is 37.5%, shown as
    // 37, and 1250 bytes show as 1 KB.
    EXPECT_EQ(badge->text(), QStringLiteral("37% smaller"));
    EXPECT_EQ(frame.findChildren<ResultRow*>().size(), 2);
    EXPECT_TRUE(run->isEnabled());

    // A change of the inputs takes the results away.
    child<QPushButton>(frame, "clearAll")->click();
    EXPECT_EQ(session.job().phase(), Job::Phase::idle);
    EXPECT_FALSE(run->isVisibleTo(&frame)); // no files: no working area

    session.setFiles({dir / "a.mp4"});
    // Replaces the earlier run action. The work's exception has to end as the failed phase; the
    // return type is written out because a lambda that only throws would be taken to return void.
    frame.setRunAction([&] {
        session.job().start(session.files(),
                            [](Reporter&) -> Job::Files { throw std::runtime_error("boom"); });
    });
    run->click();
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::failed; }));
    QApplication::processEvents();
    EXPECT_FALSE(visibleText(frame, "failure").isEmpty());
    // The failure must stand alone, with no title left over from the run that succeeded.
    EXPECT_EQ(visibleText(frame, "doneTitle"), QString());
}

TEST_F(ToolScaffoldTest, FirstShowingKeepsAnEarlierResultAndCanRunFalseDisables) {
    // The job ends before the frame exists, so the frame meets a finished result when it first
    // shows. It must not take the listed files for a change of inputs, which would set the job
    // back to idle.
    session.setFiles({dir / "a.mp4"});
    session.job().start(session.files(), [](Reporter&) { return Job::Files{"/x/out.mp4"}; });
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::done; }));
    ToolScaffold frame(tool, session);
    frame.setCanRun(false);
    frame.setNote(QStringLiteral("Pick a size first"));
    showActive(frame);
    EXPECT_EQ(session.job().phase(), Job::Phase::done);
    auto* run = child<QPushButton>(frame, "run");
    EXPECT_FALSE(run->isEnabled());
    int runs = 0;
    frame.setRunAction([&] { ++runs; });
    // The shortcut has to respect setCanRun(false) just as the button does, or it would start a
    // run the page has ruled out.
    QTest::keyClick(&frame, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);
}

TEST_F(ToolScaffoldTest, DropZoneListsAcceptedFilesAndCounts) {
    ToolScaffold frame(tool, session);
    frame.show();
    FileDropZone& zone = *frame.dropZone();
    // Neither file is written to disk here, so the choice between them rests on their names. The
    // list fills later, not within add, hence the wait.
    zone.add({dir / "b.mp4", dir / "notes.txt"});
    ASSERT_TRUE(waitFor([&] { return session.files().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(visibleText(zone, "count"), QStringLiteral("1 file"));
    // With one file the row's own remove button is enough; Clear All shows from two files on.
    EXPECT_FALSE(child<QPushButton>(zone, "clearAll")->isVisibleTo(&zone));
    EXPECT_EQ(visibleText(zone, "rejected"),
              QStringLiteral("1 file(s) skipped: not a supported type."));

    zone.add({dir / "a.mp4", dir / "b.mp4"}); // b is listed already
    ASSERT_TRUE(waitFor([&] { return session.files().size() == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(visibleText(zone, "count"), QStringLiteral("2 files"));
    EXPECT_TRUE(child<QPushButton>(zone, "clearAll")->isVisibleTo(&zone));
    // A batch with nothing refused takes the earlier message away. A file that is already listed
    // does not count as refused.
    EXPECT_EQ(zone.rejected(), std::nullopt);

    // Brings the message back, so that the loop below can show it outlives the rows.
    zone.add({dir / "x.txt"});
    // Removing the last file returns to the empty state; the message stays.
    for (int rows = 2; rows > 0; --rows) {
        // Looked up again on each round, because a removed row stays among the children, hidden,
        // for a while.
        ASSERT_TRUE(shownButton(zone, "remove"));
        shownButton(zone, "remove")->click();
        QApplication::processEvents(); // new rows show on the next turn of the loop
    }
    EXPECT_TRUE(session.files().empty());
    EXPECT_TRUE(child<QPushButton>(zone, "choose")->isVisibleTo(&zone));
    EXPECT_EQ(visibleText(zone, "rejected"),
              QStringLiteral("1 file(s) skipped: not a supported type."));
}

TEST_F(ToolScaffoldTest, ConversionLineShowsAndClearingDropsTheBatchBeingPrepared) {
    std::atomic<bool> release{false};
    std::atomic<int> prepared{0};
    // Stands in for the conversion that runs before files are listed. It waits for release away
    // from the test's thread, so the test can act while a batch is half prepared. The captured
    // flags are locals and have to outlive the preparation.
    store.setPreparer([&](const std::vector<fs::path>& files, ToolID,
                          const std::function<void(std::optional<std::string>)>& status,
                          Reporter&) {
        status("Converting old.avi to MP4…");
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // An empty status takes the conversion line away again.
        status(std::nullopt);
        ++prepared;
        return AppStore::Prepared{files, std::nullopt};
    });
    // setFiles lists the paths directly, without the preparer; only files added through the zone
    // pass through it.
    session.setFiles({dir / "a.mp4", dir / "b.mp4"});
    ToolScaffold frame(tool, session);
    frame.show();
    FileDropZone& zone = *frame.dropZone();
    zone.add({dir / "old.avi"});
    ASSERT_TRUE(waitFor([&] { return visibleText(zone, "listStatus").size() > 0; }));
    EXPECT_EQ(visibleText(zone, "listStatus"), QStringLiteral("Converting old.avi to MP4…"));
    EXPECT_EQ(session.files().size(), 2u); // nothing listed before the batch is ready

    // Clears the two listed files and also has to cancel the claim of the batch still being
    // prepared.
    child<QPushButton>(zone, "clearAll")->click();
    release = true;
    // Both parts are needed: the counter rises on the preparer's side, and preparing() turns false
    // once the zone is through with the batch. Checking the list after the counter alone could
    // miss a batch that lands late.
    ASSERT_TRUE(waitFor([&] { return prepared == 1 && !zone.preparing(); }));
    QApplication::processEvents();
    EXPECT_TRUE(session.files().empty()); // the batch was for the list that was cleared
}

TEST_F(ToolScaffoldTest, CancelShowsCancelledAndTheCardPreviewsText) {
    JobStatusView status(session.job(), Qt::red);
    // The loop has no end of its own. checkCancelled leaves it by throwing once Cancel is pressed,
    // so work that never calls it could not be stopped this way.
    session.job().start({}, [](Reporter& reporter) -> Job::Files {
        for (;;) {
            reporter.checkCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    child<QPushButton>(status, "cancel")->click();
    ASSERT_TRUE(waitFor([&] { return !session.job().isRunning(); }));
    EXPECT_EQ(visibleText(status, "idleStatus"), QStringLiteral("Cancelled"));

    // Two outputs from one input: no total line; the first text-like output is previewed,
    // cut for showing but copied whole.
    const std::string subtitles(30000, 's');
    test::writeFile(dir / "talk.SRT", subtitles);
    test::writeFile(dir / "talk.txt", "other");
    // The arguments are the outputs, the inputs and the seconds taken. The capital suffix of the
    // first output must not keep it from counting as text.
    ResultsView card({dir / "talk.SRT", dir / "talk.txt"}, {dir / "talk.mp4"}, 0.4);
    EXPECT_EQ(visibleText(card, "doneTitle"), QStringLiteral("Done: 2 files"));
    EXPECT_EQ(visibleText(card, "elapsed"), QStringLiteral("in under a second"));
    EXPECT_FALSE(child<QWidget>(card, "total"));
    auto* shown = child<QPlainTextEdit>(card, "previewText");
    ASSERT_TRUE(shown);
    // The preview holds 20001 characters although the file has 30000; the copy further down must
    // still bring all 30000.
    EXPECT_EQ(shown->toPlainText().size(), 20001);
    // File text is drawn glyph for glyph: an SRT's "-->" stays three characters.
    EXPECT_TRUE(shown->font().styleStrategy() & QFont::PreferNoShaping);
    // The copy button is found by its text, and the clipboard is read once the click has returned.
    for (QPushButton* button : card.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Copy")) {
            button->click();
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 30000);
}

// A file name that is markup shows as typed in every row: the file list, the running status,
// the result rows and the failure notice.
TEST_F(ToolScaffoldTest, FileNamesShowAsTypedNeverAsMarkup) {
    // Also the start of the output's name.
    const QString hostile = QStringLiteral("<b>BOLD <i>it");
    // "<" and ">" may stand in file names on Linux but not on Windows.
    const fs::path input = dir / "<b>BOLD <i>it.mp4";
    const fs::path output = dir / "<b>BOLD <i>it small.mp4";
    test::writeFile(input, std::string(1000, 'a'));
    session.setFiles({input});
    ToolScaffold frame(tool, session);
    frame.resize(900, 700);
    frame.show();
    std::atomic<bool> release{false};
    session.job().start(session.files(), [&](Reporter& reporter) {
        reporter.status("Compressing <b>BOLD <i>it.mp4");
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test::writeFile(output, std::string(250, 'a'));
        return Job::Files{output};
    });
    // Collects the shown texts that hold BOLD, then asks for the tags around the word as well. The
    // check for an empty list keeps the loop from passing with nothing to look at.
    const auto expectAsTyped = [&](const char* where) {
        const QStringList shown = test::shownTexts(frame, QStringLiteral("BOLD"));
        EXPECT_FALSE(shown.isEmpty()) << where;
        for (const QString& text : shown) {
            EXPECT_TRUE(text.contains(hostile)) << where << ": " << text.toStdString();
        }
    };
    ASSERT_TRUE(waitFor([&] { return visibleText(frame, "runningStatus").contains("BOLD"); }));
    expectAsTyped("running");
    release = true;
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::done; }));
    QApplication::processEvents();
    ASSERT_EQ(frame.findChildren<ResultRow*>().size(), 1);
    expectAsTyped("done");
    // A second job in the same session brings up the failure notice, whose message quotes the file
    // name and so carries the same markup.
    session.job().start(session.files(), [](Reporter&) -> Job::Files {
        throw KestrovaError("'<b>BOLD <i>it.mp4' has no sound Kestrova can read.");
    });
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::failed; }));
    QApplication::processEvents();
    ASSERT_TRUE(visibleText(frame, "failure").contains("BOLD"));
    expectAsTyped("failed");
}

// A run that ends on a tall review card lands on the card's title, not its middle.
TEST_F(ToolScaffoldTest, ARunEndingOnAReviewCardLandsOnItsTitle) {
    session.setFiles({dir / "a.mp4"});
    test::writeFile(dir / "a.mp4", "x");
    // The using-declarations make the base's scrollArea callable from the test and take over its
    // constructors.
    class Page : public ToolScaffold {
    public:
        using ToolScaffold::scrollArea;
        using ToolScaffold::ToolScaffold;
    } frame(tool, session);
    auto* card = new QWidget;
    // Taller than the 620 high window, so the card cannot fit, and scrolling to its middle would
    // push its title out of view.
    card->setFixedHeight(1500);
    card->hide();
    frame.addOptions(card);
    frame.setLanding(card);
    frame.resize(900, 620);
    showActive(frame);
    // As a page does: the card shows with the run's end.
    QObject::connect(&session.job(), &Job::changed, card,
                     [&] { card->setVisible(session.job().phase() == Job::Phase::done); });
    std::atomic<bool> release{false};
    session.job().start(session.files(), [&](Reporter&) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test::writeFile(dir / "a small.mp4", "x");
        return Job::Files{dir / "a small.mp4"};
    });
    QApplication::processEvents();
    release = true;
    ASSERT_TRUE(waitFor([&] { return session.job().phase() == Job::Phase::done; }));
    // The condition never holds, so this is a pause of 200 ms in which layout and scrolling can
    // settle after the run's end.
    waitFor([] { return false; }, 200);
    ASSERT_TRUE(card->isVisible());
    // Measured in the scrolled content, so the figure does not change with the scroll position and
    // compares directly with the bar. The view stops 12 pixels above the card: a top of 300 would
    // give 288.
    const int top = card->mapTo(frame.scrollArea()->widget(), QPoint(0, 0)).y();
    EXPECT_EQ(frame.scrollArea()->verticalScrollBar()->value(), top - 12);
}

} // namespace
