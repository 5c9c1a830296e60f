/*
 * Builds the main window around the store: a sidebar and a page side by side, with menus above
 * them. Menu actions mostly write to the store instead of touching widgets. The store's changed
 * signal then runs showRoute and showPicker, which compare what is on screen with the store and
 * rebuild just what differs. Opening files thus travels from menu to store to picker sheet, and
 * from there to a tool or the chat. Closing the window goes through closeEvent, which lets the
 * delegate decide.
 */
#include "MainWindow.h"

#include "AppDelegate.h"
#include "ChatScreen.h"
#include "HistoryView.h"
#include "HomeView.h"
#include "PickToolSheet.h"
#include "SettingsWindow.h"
#include "ShellFiles.h"
#include "Sidebar.h"
#include "ToolPage.h"
#include "UpdateBanner.h"
#include "core/Memory.h"
#include "core/QtStrings.h"
#include "ui/tools/AIModelsView.h"
#include "updater/Updater.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#ifndef KESTROVA_WEBSITE
#define KESTROVA_WEBSITE ""
#endif

namespace kestrova::app {

namespace {

// The least and greatest widths bound dragging the splitter; the ideal one is just the starting
// share.
constexpr int kSidebarMin = 220;
constexpr int kSidebarIdeal = 240;
constexpr int kSidebarMax = 300;

// True only when Quit Anyway was clicked. Return falls on Keep Working, and dismissing the box by
// Escape counts as keeping too.
bool askQuitAnyway(QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Kestrova"));
    box.setText(QStringLiteral("A file is still being processed"));
    box.setInformativeText(
        QStringLiteral("Quitting now stops it and the unfinished file is discarded."));
    QPushButton* keep = box.addButton(QStringLiteral("Keep Working"), QMessageBox::RejectRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::AcceptRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == quit;
}

} // namespace

MainWindow::MainWindow(AppStore& store, AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_delegate(delegate) {
    setWindowTitle(QStringLiteral("Kestrova"));
    // The first size and the least size fit the screen's free area at any scale, so that
    // every button can be reached.
    const QSize room = screen()->availableGeometry().size();
    // On a free area of 1024 by 600 the least size becomes 940 by 600 and the first size 1024 by
    // 600.
    setMinimumSize(QSize(940, 620).boundedTo(room));
    resize(QSize(1180, 780).boundedTo(room));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_sidebar = new Sidebar(store, split);
    m_sidebar->setMinimumWidth(kSidebarMin);
    m_sidebar->setMaximumWidth(kSidebarMax);
    auto* detail = new QWidget(split);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    // Along the page's top edge; it takes no room when there is nothing to show.
    m_detail->addWidget(new UpdateBanner(updater::Updater::shared(), detail));
    split->addWidget(m_sidebar);
    split->addWidget(detail);
    // Width gained by enlarging the window goes to the page; the sidebar keeps its own.
    split->setStretchFactor(1, 1);
    // 240 and 940 add up to the full 1180; on a narrower window the splitter scales both to fit,
    // within the sidebar's limits.
    split->setSizes({kSidebarIdeal, 1180 - kSidebarIdeal});
    setCentralWidget(split);

    m_askQuit = [this] { return askQuitAnyway(this); };
    // Must be set before the first showRoute, which asks the store for its chat when the route is
    // the chat page. The static casts to ChatModel below rely on this factory making that type.
    store.setChatFactory([](AppStore& owner) { return std::make_unique<chat::ChatModel>(&owner); });
    buildMenus();
    connect(&store, &AppStore::changed, this, [this] {
        showRoute();
        showPicker();
    });
    // The connection reports later changes only, so a route or files already in the store are
    // shown here by hand.
    showRoute();
    showPicker();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("Open Files…"), this, [this] {
        // A cancelled chooser gives an empty list, and files already waiting stay as they are.
        if (auto files = chooseMediaFiles(this); !files.empty()) {
            m_store.setPickFiles(std::move(files));
        }
    });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    QAction* settings =
        file->addAction(QStringLiteral("Settings…"), this, &MainWindow::openSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    // Goes through close, so closeEvent can still refuse.
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    auto place = [this, go](const char* title, Route::Kind kind, QKeySequence keys) {
        QAction* action =
            go->addAction(qstring(title), this, [this, kind] { m_store.setRoute(Route{kind}); });
        action->setShortcut(keys);
    };
    place("Home", Route::Kind::home, QKeySequence(Qt::CTRL | Qt::Key_1));
    place("History", Route::Kind::history, QKeySequence(Qt::CTRL | Qt::Key_Y));
    place("Ask Claude", Route::Kind::chat, QKeySequence(Qt::CTRL | Qt::Key_K));
    go->addSeparator();
    for (ToolID id : Catalog::mostUsed()) {
        go->addAction(QString::fromStdString(ToolIDs::info(id).title), this,
                      [this, id] { m_store.setRoute(Route::toolPage(id)); });
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Check for Updates…"), this,
                    [] { updater::Updater::shared().check(true); });
    const QUrl site(QStringLiteral(KESTROVA_WEBSITE));
    QAction* link = help->addAction(QStringLiteral("Kestrova on Norvane"), this,
                                    [site] { QDesktopServices::openUrl(site); });
    link->setEnabled(site.isValid() && !site.isEmpty());
}

// Swaps the page when the route differs from the one shown; no route counts as the default one.
// The same route returns early, so unrelated store changes keep the page and its state.
void MainWindow::showRoute() {
    const Route route = m_store.route().value_or(Route{});
    if (m_shown == route && m_page) {
        return;
    }
    m_shown = route;
    if (m_page) {
        // Later, as the route may have changed from inside the old page's own handler.
        m_detail->removeWidget(m_page);
        m_page->hide();
        // A page's players, pictures and models go back to the system, not only to malloc.
        connect(m_page, &QObject::destroyed, [] { Memory::giveBack(); });
        m_page->deleteLater();
    }
    QWidget* host = m_detail->parentWidget();
    switch (route.kind) {
    case Route::Kind::tool:
        m_page = makeToolPage(route.tool, m_store, host);
        break;
    case Route::Kind::history:
        m_page = new HistoryView(m_store, host);
        break;
    case Route::Kind::chat: {
        auto* chat = static_cast<chat::ChatModel*>(m_store.chat());
        chat->setAsk(dialogAsk(this));
        m_page = new ChatScreen(
            *chat, [this] { m_store.setRoute(Route{}); }, host);
        break;
    }
    case Route::Kind::models:
        m_page = new ui::tools::AIModelsView(VideoModelStore::shared(), host);
        break;
    case Route::Kind::home:
        m_page = new HomeView(m_store, host);
        break;
    }
    m_detail->addWidget(m_page);
    m_page->show();
}

// Keeps the sheet in step with the waiting files: none closes it, a different list replaces it,
// the same list leaves it open.
void MainWindow::showPicker() {
    const auto& files = m_store.pickFiles();
    if (m_sheet && (files.empty() || m_sheet->files() != files)) {
        PickToolSheet* old = m_sheet;
        m_sheet = nullptr;
        // Cut off before hiding, so a late signal from the old sheet can't clear the files that
        // replaced its own.
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    if (files.empty() || m_sheet) {
        return;
    }
    m_sheet = new PickToolSheet(files, true, this);
    m_sheet->setWindowModality(Qt::WindowModal);
    connect(m_sheet, &PickToolSheet::picked, this, [this](ToolID id) {
        // A copy, as pickFiles returns a reference to the list that the next line empties.
        auto taken = m_store.pickFiles();
        m_store.setPickFiles({});
        m_store.open(id, taken);
    });
    connect(m_sheet, &PickToolSheet::asked, this, [this] {
        QList<QUrl> urls;
        for (const auto& file : m_store.pickFiles()) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        // Attached before the list is cleared, since the sheet's files are read from the store.
        static_cast<chat::ChatModel*>(m_store.chat())->attach(urls);
        m_store.setPickFiles({});
        m_store.setRoute(Route{Route::Kind::chat});
    });
    // Cancel and Escape: the waiting files go.
    connect(m_sheet, &QDialog::rejected, this, [this] { m_store.setPickFiles({}); });
    m_sheet->open();
}

void MainWindow::openSettings() {
    // The pointer turns null once the closed window is deleted, so the next call builds a new one;
    // while it is open, the same window is brought forward.
    if (!m_settings) {
        auto* window = new SettingsWindow(this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // A chat left on screen beside Settings takes the change at once.
        connect(window, &SettingsWindow::changed, this,
                [this] { static_cast<chat::ChatModel*>(m_store.chat())->readSettings(); });
        m_settings = window;
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

// The menu's Quit, the title bar and the updater's quit all arrive here; ignoring the event keeps
// the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_delegate.shouldTerminate(m_askQuit)) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace kestrova::app
