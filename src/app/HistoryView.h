#pragma once
// The history screen: every file the tools produced, newest first. It only reads the
// store's list and asks the store to remove entries or clear it; it never touches a file.

#include "core/AppStore.h"

#include <QWidget>

class QListView;
class QPushButton;
class QStackedWidget;

namespace kestrova::app {

class HistoryListModel;

class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(AppStore& store, QWidget* parent = nullptr);

private:
    void refresh();
    void confirmClear();
    void showContextMenu(const QPoint& position);
    void showToolMenu(const QModelIndex& index, const QPoint& globalPosition);

    AppStore& m_store;
    HistoryListModel* m_model;
    QListView* m_list;
    QStackedWidget* m_body;
    QPushButton* m_clear;
};

} // namespace kestrova::app
