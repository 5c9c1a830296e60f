/*
 * Drives the main window, the settings window and the app's launch with real widgets and checks
 * what a user would see. Tests on the Window fixture change the AppStore or send keys, let the
 * event loop run through settle() or waitFor(), then read back the route, the page or single
 * widgets. Work queued in the event loop has not happened before that, so the order of act, settle
 * and check matters. A change of route replaces the page, so widgets are looked up anew after it.
 * A NoWarnings guard turns unexpected Qt messages into failures for as long as it lives.
 */
#include "app/HomeView.h"
#include "app/KestrovaApp.h"
#include "app/MainWindow.h"
#include "app/PickToolSheet.h"
#include "app/SettingsWindow.h"
#include "app/ShellModel.h"
#include "app/Sidebar.h"
#include "app/ToolPage.h"
#include "chat/ChatModel.h"
#include "core/Features.h"
#include "core/Settings.h"
#include "ui/kit/ToolIcon.h"
#include "ui/tools/AIModelsView.h"
#include "ui/tools/AIVideoView.h"
#include "ui/tools/Pages.h"

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ui/kit/JobStatusView.h"
#include "ui/kit/PlayerView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
        // The list is static and outlives each guard, so what an earlier test left is dropped
        // first.
        messages().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and reaches
        // the list through a static function.
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // The offscreen platform's own limitations, printed for any top-level window,
                // the sound system's note on a machine without a sound server (CI) and the
                // players' note that frames are converted without a GPU.
                if (type != QtDebugMsg && type != QtInfoMsg &&
                    !text.contains(QStringLiteral("does not support propagateSizeHints")) &&
                    !text.contains(QStringLiteral("does not support raise()")) &&
                    !text.startsWith(QStringLiteral("PulseAudioService:")) &&
                    !text.contains(QStringLiteral("No RHI backend"))) {
                    messages() << text;
                }
            });
    }
    ~NoWarnings() {
        // The former handler goes back first, so nothing is added to the list while it is judged.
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

// Handling one event may post another, hence several rounds. This does not wait for timers or
// other threads; waitFor() is for those.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// Sends the events straight to the target, whether or not it has the focus. Shortcuts are not
// looked up on this way, so the tests of shortcuts use QTest::keyClick instead.
void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

class Window : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so this guard stands first to hear warnings from the
    // teardown of all the others. For the same reason the window comes last: it goes before the
    // store and delegate it was given, and the store goes before its folder.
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
    std::vector<Route> routes{Route{Route::Kind::history}, Route{Route::Kind::chat},
                              Route{Route::Kind::models}};
    for (ToolID id : ToolIDs::allCases()) {
        routes.push_back(Route::toolPage(id));
    }
    // Home comes last because the window starts there; this way it is reached by a real change of
    // page.
    routes.push_back(Route{Route::Kind::home});
    for (const Route& route : routes) {
        // Names the route in a failure as one number: kind 3 with tool 7 would read 307.
        SCOPED_TRACE(int(route.kind) * 100 + int(route.tool));
        store.setRoute(route);
        settle();
        ASSERT_NE(window.page(), nullptr);
        EXPECT_TRUE(window.page()->isVisible());
        // The update banner and the page: the old page went.
        EXPECT_EQ(window.page()->parentWidget()->layout()->count(), 2);
        if (route.kind == Route::Kind::models) {
            EXPECT_NE(qobject_cast<ui::tools::AIModelsView*>(window.page()), nullptr);
        } else if (route == Route::toolPage(ToolID::aiVideo)) {
            // Also while switched off: own clips and photos need no model.
            EXPECT_NE(qobject_cast<ui::tools::AIVideoView*>(window.page()), nullptr);
        } else if (route.kind == Route::Kind::tool) {
            // A tool without a page of its own introduces itself as coming soon.
            EXPECT_EQ(qobject_cast<ComingSoonView*>(window.page()) != nullptr,
                      !ui::tools::hasToolPage(route.tool));
        }
    }
    store.setRoute(std::nullopt); // no route is home
    settle();
    EXPECT_EQ(window.page()->metaObject()->className(), std::string("kestrova::app::HomeView"));
}

// A tool whose page is not built is not ready anywhere: not counted, badged "Soon" and
// faded on its card, dimmed in the sidebar, never offered by the picker.
TEST_F(Window, ToolsWithoutAPageAreNotAdvertisedAsReady) {
    // Counted from the pages that exist, then compared with both the catalog's own count and the
    // sentence on the home page.
    int ready = 0;
    for (const ToolInfo& tool : Catalog::all()) {
        EXPECT_EQ(isReady(tool), ui::tools::hasToolPage(tool.id)) << tool.title;
        ready += ui::tools::hasToolPage(tool.id) ? 1 : 0;
    }
    EXPECT_EQ(readyCount(), ready);
    QStringList labels;
    for (QLabel* label : window.page()->findChildren<QLabel*>()) {
        labels << label->text();
    }
    EXPECT_TRUE(labels.contains(QString::number(ready) + QStringLiteral(" tools ready")));

    int cards = 0;
    for (ToolCard* card : window.page()->findChildren<ToolCard*>()) {
        // A card is traced back to its tool by its accessible name, which therefore has to equal
        // the catalog title exactly.
        const ToolInfo& tool =
            *std::find_if(Catalog::all().begin(), Catalog::all().end(), [&](const ToolInfo& row) {
                return QString::fromStdString(row.title) == card->accessibleName();
            });
        SCOPED_TRACE(tool.title);
        const QList<ui::Badge*> badges = card->findChildren<ui::Badge*>();
        const bool soon = std::any_of(badges.begin(), badges.end(), [](const ui::Badge* badge) {
            return badge->text() == QStringLiteral("Soon");
        });
        EXPECT_EQ(soon, !ui::tools::hasToolPage(tool.id));
        // The fading is a graphics effect, so a card of a ready tool must have none at all.
        EXPECT_EQ(card->graphicsEffect() != nullptr, !ui::tools::hasToolPage(tool.id));
        ++cards;
    }
    // A most used tool has a second card besides the one in its section, hence the sum. The count
    // also keeps the loop from passing with no cards found.
    EXPECT_EQ(cards, int(Catalog::all().size() + Catalog::mostUsed().size()));

    int rows = 0;
    for (SidebarRow* row : window.sidebar()->findChildren<SidebarRow*>()) {
        // Takes the first label found in the row, so the title has to come before any other label
        // there.
        const QString title = row->findChild<QLabel*>()->text();
        const ToolInfo& tool =
            *std::find_if(Catalog::all().begin(), Catalog::all().end(), [&](const ToolInfo& t) {
                return QString::fromStdString(t.title) == title;
            });
        EXPECT_EQ(row->findChild<ui::ToolIcon*>()->dimmed(), !ui::tools::hasToolPage(tool.id))
            << tool.title;
        ++rows;
    }
    EXPECT_EQ(rows, int(Catalog::all().size()));

    // One file each of video, sound and photo, so that the picker is asked for different sets of
    // tools.
    for (const fs::path file : {"/in/clip.mp4", "/in/song.mp3", "/in/photo.jpg"}) {
        for (ToolID id : pickerTools({file})) {
            EXPECT_TRUE(ui::tools::hasToolPage(id)) << ToolIDs::rawValue(id);
        }
    }
}

// Return presses a focused card as Space does; the long section title does not wrap while
// there is room beside it.
TEST_F(Window, HomeCardsTakeReturnAndTitlesStayOnOneLine) {
    window.resize(1180, 780);
    settle();
    ToolCard* card = nullptr;
    // A tool can have two cards with the same name; the last one found is used.
    for (ToolCard* each : window.page()->findChildren<ToolCard*>()) {
        if (each->accessibleName() == QStringLiteral("Compress Video")) {
            card = each;
        }
    }
    ASSERT_NE(card, nullptr);
    card->setFocus();
    press(card, Qt::Key_Return);
    settle();
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::compressVideo));

    store.setRoute(Route{Route::Kind::home});
    settle();
    for (QLabel* label : window.page()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("AI tools (run on your computer)")) {
            // Two lines of text need at least twice the line spacing: at 17 px a wrapped title
            // takes 34 or more, while a single line stays below that.
            EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing())
                << label->width() << " px wide";
        }
    }
}

// Keeps the event loop running until done() holds or the time is up, and returns what done() says
// at the end, so a condition met in the very last round still counts. done() is called many times
// and should change nothing.
bool waitFor(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The range pages fit the default and the smallest window without scrolling sideways, and
// the run started with Ctrl+Return shows its status.
TEST_F(Window, RangePagesFitTheWindowAndShowTheirRun) {
    // Focus and shortcuts need an active window, and Ctrl+Return is pressed further down.
    QApplication::setActiveWindow(&window);
    const fs::path clip = test::media::clip();
    for (const QSize size : {QSize(1180, 780), QSize(940, 620)}) {
        for (const ToolID tool : {ToolID::trimVideo, ToolID::videoToGIF, ToolID::compressToSize}) {
            SCOPED_TRACE(std::string(ToolIDs::rawValue(tool)) + " at " +
                         std::to_string(size.width()));
            window.resize(size);
            store.open(tool, {clip});
            auto* player = window.page()->findChild<ui::PlayerView*>();
            // A page without a player has nothing to wait for and passes at once. Otherwise the
            // layout is measured only after the player appears, since that changes the space the
            // rest gets.
            ASSERT_TRUE(waitFor([&] { return !player || player->isVisible(); }));
            settle();
            auto* scroll = window.page()->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            // A maximum of 0 means there is nowhere to scroll to: the content is no wider than the
            // viewport.
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
            const int right = scroll->viewport()->width();
            for (QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
                // Hidden widgets may keep stale positions, and separate windows are not laid out
                // inside the page, so both are left out.
                if (widget->isVisible() && !widget->isWindow()) {
                    // Positions are turned into the viewport's coordinates to be comparable.
                    // right() is the last pixel inside: a widget at x = 10 and 200 wide gives 209.
                    const QRect box(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
                    EXPECT_LE(box.right(), right) << widget->metaObject()->className() << " "
                                                  << widget->objectName().toStdString();
                }
            }
            if (size.height() == 780) { // the run button is above the fold
                auto* run = scroll->widget()->findChild<QPushButton*>(QStringLiteral("run"));
                ASSERT_NE(run, nullptr);
                // The visible region is cut off at the viewport's edge, so it has the button's
                // full size only when no part needs scrolling to.
                EXPECT_EQ(run->visibleRegion().boundingRect().size(), run->size());
            }
            // The preset buttons show their names whole.
            for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == QStringLiteral("Discord Nitro Basic")) {
                    // A label narrower than its size hint would cut the text off.
                    EXPECT_GE(label->width(), label->sizeHint().width());
                }
            }
        }
    }

    window.resize(1180, 780);
    store.open(ToolID::trimVideo, {clip});
    settle();
    auto* player = window.page()->findChild<ui::PlayerView*>();
    // The player must show before the run is started, as the page may still be loading the clip.
    ASSERT_TRUE(waitFor([&] { return player->isVisible(); }));
    QTest::keyClick(window.page(), Qt::Key_Return, Qt::ControlModifier);
    Job& job = store.session(ToolID::trimVideo).job();
    // The run works on a real clip and takes time; waitFor() keeps handling events meanwhile, up
    // to 20 seconds.
    ASSERT_TRUE(waitFor([&] { return job.phase() == Job::Phase::done; }));
    settle();
    auto* status = window.page()->findChild<ui::JobStatusView*>();
    ASSERT_NE(status, nullptr);
    // Unlike isVisible(), an empty visible region also tells that the widget is scrolled out of
    // sight.
    EXPECT_FALSE(status->visibleRegion().isEmpty()) << "the status is below the fold";
}

TEST_F(Window, SidebarSearchFiltersAndReturnOpensTheFirstMatch) {
    QLineEdit* search = window.sidebar()->searchField();
    search->setFocus();
    for (QChar c : QStringLiteral("Audio")) {
        // Qt's codes for letter keys are those of the capitals, while the text keeps its case: "u"
        // goes out as Key_U with the text "u".
        press(search, c.toUpper().unicode(), QString(c));
    }
    EXPECT_EQ(store.query(), "Audio");
    const QStringList rows = window.sidebar()->visibleRows();
    // Four fixed rows stay whatever is typed, then come the section title and its first match.
    // Return has to skip the first five and open Remove Audio.
    EXPECT_EQ(rows.mid(0, 6),
              (QStringList{"Home", "History", "Ask Claude", "AI Models", "Video", "Remove Audio"}));
    EXPECT_FALSE(rows.contains(QStringLiteral("Photos")));
    press(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::removeAudio));
    EXPECT_EQ(store.query(), "Audio"); // the sidebar stays filtered

    store.setQuery("no tool is called this");
    EXPECT_EQ(window.sidebar()->visibleRows(),
              (QStringList{"Home", "History", "Ask Claude", "AI Models"}));
    press(search, Qt::Key_Return);
    // With no match, Return leaves the route where the earlier search put it.
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::removeAudio));
}

TEST_F(Window, GoShortcutsWorkFromTheSearchField) {
    QApplication::setActiveWindow(&window);
    QLineEdit* search = window.sidebar()->searchField();
    search->setFocus();
    store.setQuery("trim");
    // A line edit may itself take Ctrl+K as "delete to the end of the line". From position 0 that
    // would empty the field, and the last check would notice.
    search->setCursorPosition(0);
    for (auto [key, kind] :
         {std::pair{Qt::Key_K, Route::Kind::chat}, std::pair{Qt::Key_Y, Route::Kind::history},
          std::pair{Qt::Key_1, Route::Kind::home}}) {
        // Sent to the field rather than the window, so the field gets the chance to take the key
        // before the shortcut does.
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
        // Each Tab goes to the widget that has the focus by then, which follows the chain one step
        // at a time.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // Widgets without an accessible name are listed by class, which is how the sidebar's list
        // shows up as QListWidget.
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
    // Cancelling has to empty the waiting files too, as the sheet is shown for as long as there
    // are some.
    press(sheet, Qt::Key_Escape); // acts as Cancel
    settle();
    EXPECT_TRUE(store.pickFiles().empty());
    EXPECT_EQ(window.pickSheet(), nullptr);

    // The photo stands first, so the session can end up with a.mp4 only if Trim Video passed over
    // c.jpg; b.mov comes too late.
    store.setPickFiles({"/in/c.jpg", "/in/a.mp4", "/in/b.mov"});
    settle();
    ASSERT_NE(window.pickSheet(), nullptr);
    // Emits the sheet's signal directly, so this covers what the window does with a choice and not
    // the click on a tool.
    emit window.pickSheet()->picked(ToolID::trimVideo);
    settle();
    EXPECT_TRUE(store.pickFiles().empty());
    EXPECT_EQ(window.pickSheet(), nullptr);
    EXPECT_EQ(store.route(), Route::toolPage(ToolID::trimVideo));
    // A one-file tool keeps the first file it accepts.
    EXPECT_EQ(store.session(ToolID::trimVideo).files(), std::vector<fs::path>{"/in/a.mp4"});

    // "Ask Claude to do it" hands the files to the chat and shows it.
    store.setPickFiles({"/in/a.mp4", "/in/notes.xyz"});
    settle();
    ASSERT_NE(window.pickSheet(), nullptr);
    QPushButton* ask = nullptr;
    for (auto* button : window.pickSheet()->findChildren<QPushButton*>()) {
        if (button->text() == "Ask Claude to do it") {
            ask = button;
        }
    }
    ASSERT_NE(ask, nullptr);
    ask->click();
    settle();
    EXPECT_TRUE(store.pickFiles().empty());
    EXPECT_EQ(window.pickSheet(), nullptr);
    EXPECT_EQ(store.route(), Route{Route::Kind::chat});
    // The cast is not checked at run time and relies on the store's chat being a ChatModel. Both
    // files must arrive, in order, even the one with an unknown extension.
    EXPECT_EQ(static_cast<chat::ChatModel*>(store.chat())->attachments(),
              (std::vector<fs::path>{"/in/a.mp4", "/in/notes.xyz"}));
}

TEST_F(Window, ClosingAsksOnlyWhileAJobRuns) {
    int asked = 0;
    // Answers in place of a dialog and counts how often it is asked; false keeps the window open.
    window.setQuitQuestion([&] {
        ++asked;
        return false; // Keep Working
    });
    Job& job = store.session(ToolID::compressVideo).job();
    // The loop has no way out of its own: the job ends only when checkCancelled() throws after
    // cancel(). It is therefore certain to be running when the window is asked to close.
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
    // cancel() is only a request that the job meets at its next check, so its end is awaited, for
    // 5 seconds at most.
    while (job.isRunning() && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(job.isRunning());
    EXPECT_TRUE(window.close());
    // Still 1: the second close went through without the question.
    EXPECT_EQ(asked, 1);
}

TEST(SettingsWindow, ClosesWithEscapeAndCtrlW) {
    NoWarnings noWarnings;
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        // A new window for each key, as the first one is closed by then.
        SettingsWindow settings;
        settings.show();
        QApplication::setActiveWindow(&settings);
        settle();
        QWidget* focus = QApplication::focusWidget();
        // The key goes where a user's would, to the focused widget, or to the window itself if
        // none has the focus.
        QTest::keyClick(focus ? focus : &settings, keys.key(), keys.keyboardModifiers());
        settle();
        EXPECT_FALSE(settings.isVisible()) << keys.toCombined();
    }
}

TEST(Launch, ToolOptionIsHonouredOnceAndEarlyFilesReachThePicker) {
    NoWarnings noWarnings;
    KestrovaApp app({"kestrova", "--tool", "aiVideo"});
    // Both files come before appear() and in separate calls; they have to be kept and reach the
    // picker together, in this order.
    app.delegate().open({"/in/early.mp4"});
    app.delegate().open({"/in/later.jpg"});
    app.appear();
    settle();
    EXPECT_EQ(app.store().route(), Route::toolPage(ToolID::aiVideo));
    EXPECT_EQ(app.store().pickFiles(), (std::vector<fs::path>{"/in/early.mp4", "/in/later.jpg"}));
    EXPECT_NE(app.window().pickSheet(), nullptr); // over the tool page

    // Clears the files and moves to another page, so that a repeated request would show as a
    // change of route or a new picker.
    app.store().setPickFiles({});
    app.store().setRoute(Route{Route::Kind::history});
    app.window().hide();
    app.appear(); // shown again: the request is not repeated
    settle();
    EXPECT_EQ(app.store().route(), Route{Route::Kind::history});
    EXPECT_TRUE(app.store().pickFiles().empty());
}

// Settings offers only writers that exist here and tells no one to switch back to one that
// doesn't.
TEST(SettingsWindow, OffersNoWriterThisComputerLacks) {
    SettingsWindow settings;
    settings.show();
    settle();
    QStringList texts;
    for (const QLabel* label : settings.findChildren<QLabel*>()) {
        texts << label->text();
    }
    // QAbstractButton also covers check boxes and radio buttons, whose texts are not labels.
    for (const QAbstractButton* button : settings.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    // With no texts the loop below would check nothing and still pass.
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains("On-device model", Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains("switch back", Qt::CaseInsensitive)) << text.toStdString();
    }
}

// A change in Settings reaches the chat that stays on screen, without leaving the window.
TEST_F(Window, SettingsChangesReachAnOpenChat) {
    // Both values start as the opposite of what the clicks should lead to. They are written before
    // readSettings(), so the chat begins with them.
    Settings::setBool(Settings::kClaudeConsent, true);
    Settings::setBool(Settings::kClaudeAskEachTime, false);
    auto* chat = static_cast<chat::ChatModel*>(store.chat());
    chat->readSettings();
    store.setRoute(Route{Route::Kind::chat});
    settle();
    QAction* open = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
        // The text ends in the single character "…", not in three dots, and must match exactly.
        if (action->text() == QStringLiteral("Settings…")) {
            open = action;
        }
    }
    ASSERT_TRUE(open);
    open->trigger();
    settle();
    // Found only if the settings window is a child of the main window, though it stands as a
    // window of its own.
    auto* settings = window.findChild<SettingsWindow*>();
    ASSERT_TRUE(settings);
    QCheckBox* ask = nullptr;
    for (QCheckBox* box : settings->findChildren<QCheckBox*>()) {
        if (box->text().startsWith("Ask before each message")) {
            ask = box;
        }
    }
    ASSERT_TRUE(ask);
    ask->click();
    // Checked with no settle() in between: the change has to reach the chat during the click
    // itself.
    EXPECT_TRUE(chat->askEachTime());
    for (QPushButton* button : settings->findChildren<QPushButton*>()) {
        if (button->text().contains("notice again")) {
            button->click();
        }
    }
    // Asking for the notice again takes the consent back, also at once and while the settings are
    // still open.
    EXPECT_FALSE(chat->consented());
    settings->close();
    settle();
}

} // namespace
} // namespace kestrova::app
