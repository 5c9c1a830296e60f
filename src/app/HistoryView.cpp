#include "HistoryView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::app {

HistoryView::HistoryView(AppStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("History"), this));
}

} // namespace kestrova::app
