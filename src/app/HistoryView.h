#pragma once
// The history screen: every file the tools produced, newest first.

#include "core/AppStore.h"

#include <QWidget>

namespace kestrova::app {

class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(AppStore& store, QWidget* parent = nullptr);

private:
    AppStore& m_store;
};

} // namespace kestrova::app
