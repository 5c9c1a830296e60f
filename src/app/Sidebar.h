#pragma once
// The window's navigation column: the search field "Find a tool", the fixed places (Home,
// History, Ask Claude) and one section of tool rows per category, filtered by the search.
// Its selection follows AppStore::route and sets it. GUI thread only.

#include "core/AppStore.h"

#include <QWidget>

#include <map>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QLabel;

namespace kestrova::app {

// A tool job's mark: a small ring of its progress while running, a green check once done,
// nothing otherwise.
class RunningDot : public QWidget {
    Q_OBJECT
public:
    explicit RunningDot(Job& job, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Job& m_job;
};

// One tool's row: icon, title and the job's mark.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    SidebarRow(const ToolInfo& tool, AppStore& store, QWidget* parent = nullptr);
};

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(AppStore& store, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    // The rows a person sees now (headers included), top to bottom; for tests.
    QStringList visibleRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyQuery();
    void showRoute();

    AppStore& m_store;
    QLineEdit* m_search;
    QListWidget* m_list;
    std::map<ToolCategory, QListWidgetItem*> m_headers;
    std::map<ToolID, QListWidgetItem*> m_tools;
    std::string m_shownQuery;
    bool m_updating = false;
};

} // namespace kestrova::app
