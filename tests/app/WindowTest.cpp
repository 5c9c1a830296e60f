#include "app/KestrovaApp.h"
#include "app/MainWindow.h"
#include "app/PickToolSheet.h"
#include "app/Sidebar.h"
#include "app/ToolPage.h"
#include "ui/tools/Pages.h"

#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

namespace kestrova::app {
namespace {

// Every warning Qt or our code prints fails the test that caused it.
class NoWarnings {
public:
    NoWarnings() {
        messages().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // The offscreen platform's own limitation, printed for any top-level window,
                // and the sound system's note on a machine without a sound server (CI).
                if (type != QtDebugMsg && type != QtInfoMsg &&
                    !text.contains(QStringLiteral("does not support propagateSizeHints")) &&
                    !text.startsWith(QStringLiteral("PulseAudioService:"))) {
                    messages() << text;
                }
            });
    }
    ~NoWarnings() {
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    }

private:
    static QStringList& messages() {
        static QStringList list;
        return list;
    }
    QtMessageHandler m_previous;
};

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

class Window : public ::testing::Test {
protected:
    NoWarnings noWarnings;
    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
    AppDelegate delegate;
    MainWindow window{store, delegate};
    void SetUp() override {
        delegate.attach(store);
        window.show();
        settle();
    }
};

TEST_F(Window, ShowsThePageOfEveryRoute) {
    EXPECT_EQ(window.size(), QSize(1180, 780));
    EXPECT_EQ(window.minimumSize(), QSize(940, 620));
    EXPECT_EQ(window.page()->metaObject()->className(), std::string("kestrova::app::HomeView"));
    std::vector<Route> routes{Route{Route::Kind::history}, Route{Route::Kind::chat}};
    for (ToolID id : ToolIDs::allCases()) {
        routes.push_back(Route::toolPage(id));
    }
    routes.push_back(Route{Route::Kind::home});
    for (const Route& route : routes) {
        SCOPED_TRACE(int(route.kind) * 100 + int(route.tool));
        store.setRoute(route);
        settle();
        ASSERT_NE(window.page(), nullptr);
        EXPECT_TRUE(window.page()->isVisible());
        EXPECT_EQ(window.page()->parentWidget()->layout()->count(), 1); // the old page went
        if (route.kind == Route::Kind::tool) {
            // A tool without a page of its own introduces itself as coming soon.
            EXPECT_EQ(qobject_cast<ComingSoonView*>(window.page()) != nullptr,
                      !ui::hasToolPage(route.tool));
        }
    }
    store.setRoute(std::nullopt); // no route is home
    settle();
    EXPECT_EQ(window.page()->metaObject()->className(), std::string("kestrova::app::HomeView"));
}

TEST_F(Window, SidebarSearchFiltersAndReturnOpensTheFirstMatch) {
    QLineEdit* search = window.sidebar()->searchField();
    search->setFocus();
    for (QChar c : QStringLiteral("Audio")) {
        press(search, c.toUpper().unicode(), QString(c));
    }
    EXPECT_EQ(store.query(), "Audio");
    const QStringList rows = window.sidebar()->visibleRows();
    EXPECT_EQ(rows.mid(0, 5),
              (QStringList{"Home", "History", "Ask Claude", "Video", "Remove Audio"}));
    EXPECT_FALSE(rows.contains(QStringLiteral("Photos")));
    press(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::removeAudio));
    EXPECT_EQ(store.query(), "Audio"); // the sidebar stays filtered

    store.setQuery("no tool is called this");
    EXPECT_EQ(window.sidebar()->visibleRows(), (QStringList{"Home", "History", "Ask Claude"}));
    press(search, Qt::Key_Return);
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::removeAudio));
}

TEST_F(Window, GoShortcutsWorkFromTheSearchField) {
    QApplication::setActiveWindow(&window);
    QLineEdit* search = window.sidebar()->searchField();
    search->setFocus();
    store.setQuery("trim");
    search->setCursorPosition(0);
    for (auto [key, kind] :
         {std::pair{Qt::Key_K, Route::Kind::chat}, std::pair{Qt::Key_Y, Route::Kind::history},
          std::pair{Qt::Key_1, Route::Kind::home}}) {
        QTest::keyClick(search, key, Qt::ControlModifier);
        EXPECT_EQ(store.route(), Route{kind}) << key;
    }
    EXPECT_EQ(search->text(), QStringLiteral("trim")); // the field did not take the keys
}

TEST_F(Window, TabFollowsTheLayout) {
    QApplication::setActiveWindow(&window);
    window.sidebar()->searchField()->setFocus();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        order << (focus->accessibleName().isEmpty()
                      ? QString::fromLatin1(focus->metaObject()->className())
                      : focus->accessibleName());
    }
    // The sidebar's list, then the home page top to bottom: the chat card, the first cards.
    EXPECT_EQ(order,
              (QStringList{"QListWidget", "Ask Claude", "Auto Subtitles", "Compress Video"}));
}

TEST_F(Window, PickerShowsWhileFilesWaitAndOpensTheChosenTool) {
    store.setPickFiles({"/in/a.mp4", "/in/b.m4a", "/in/c.mov"});
    settle();
    PickToolSheet* sheet = window.pickSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    press(sheet, Qt::Key_Escape); // acts as Cancel
    settle();
    EXPECT_TRUE(store.pickFiles().empty());
    EXPECT_EQ(window.pickSheet(), nullptr);

    store.setPickFiles({"/in/c.jpg", "/in/a.mp4", "/in/b.mov"});
    settle();
    ASSERT_NE(window.pickSheet(), nullptr);
    emit window.pickSheet()->picked(ToolID::trimVideo);
    settle();
    EXPECT_TRUE(store.pickFiles().empty());
    EXPECT_EQ(window.pickSheet(), nullptr);
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::trimVideo));
    // A one-file tool keeps the first file it accepts.
    EXPECT_EQ(store.session(ToolID::trimVideo).files(), std::vector<fs::path>{"/in/a.mp4"});
}

TEST_F(Window, ClosingAsksOnlyWhileAJobRuns) {
    int asked = 0;
    window.setQuitQuestion([&] {
        ++asked;
        return false; // Keep Working
    });
    Job& job = store.session(ToolID::compressVideo).job();
    job.start({}, [](Reporter& reporter) -> Job::Files {
        while (true) {
            reporter.checkCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());
    job.cancel();
    QElapsedTimer clock;
    clock.start();
    while (job.isRunning() && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(job.isRunning());
    EXPECT_TRUE(window.close());
    EXPECT_EQ(asked, 1);
}

TEST(Launch, ToolOptionIsHonouredOnceAndEarlyFilesReachThePicker) {
    NoWarnings noWarnings;
    KestrovaApp app({"kestrova", "--tool", "aiVideo"});
    app.delegate().open({"/in/early.mp4"});
    app.delegate().open({"/in/later.jpg"});
    app.appear();
    settle();
    EXPECT_EQ(app.store().route(), Route::toolPage(ToolID::aiVideo));
    EXPECT_EQ(app.store().pickFiles(), (std::vector<fs::path>{"/in/early.mp4", "/in/later.jpg"}));
    EXPECT_NE(app.window().pickSheet(), nullptr); // over the tool page

    app.store().setPickFiles({});
    app.store().setRoute(Route{Route::Kind::history});
    app.window().hide();
    app.appear(); // shown again: the request is not repeated
    settle();
    EXPECT_EQ(app.store().route(), Route{Route::Kind::history});
    EXPECT_TRUE(app.store().pickFiles().empty());
}

} // namespace
} // namespace kestrova::app
