#pragma once
// The one main window: the sidebar beside the page the store's route names, the menus, the
// tool picker while files wait for a tool, and the question before quitting while a tool
// job runs. It only composes; each page is its own class. GUI thread only.

#include "PickToolSheet.h"
#include "core/AppStore.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kestrova::app {

class AppDelegate;
class Sidebar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppStore& store, AppDelegate& delegate, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return m_sidebar; }
    QWidget* page() const { return m_page; }
    PickToolSheet* pickSheet() const { return m_sheet; }
    // Replaces the quit question (true: quit anyway); for tests.
    void setQuitQuestion(std::function<bool()> ask) { m_askQuit = std::move(ask); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void showRoute();
    void showPicker();
    void openSettings();

    AppStore& m_store;
    AppDelegate& m_delegate;
    Sidebar* m_sidebar = nullptr;
    QVBoxLayout* m_detail = nullptr;
    QWidget* m_page = nullptr;
    std::optional<Route> m_shown;
    QPointer<PickToolSheet> m_sheet;
    QPointer<QWidget> m_settings;
    std::function<bool()> m_askQuit;
};

} // namespace kestrova::app
