/*
 * Lays out one checkable button per title in an exclusive group, with the title's position as the
 * button's id, so ids and the indexes callers use are the same. The first segment starts checked.
 */
#include "SegmentedControl.h"

#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace kestrova::ui {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString selected = Theme::css(Theme::accent());
    for (int i = 0; i < titles.size(); ++i) {
        // A lone "&" would mark a shortcut letter ("Fill & crop").
        auto* button = new QPushButton(
            QString(titles[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { padding: 4px 12px; }"
                           "QPushButton:checked { background: %1; color: white; }")
                .arg(selected));
        m_group->addButton(button, i);
        row->addWidget(button, 1);
    }
    if (auto* first = m_group->button(0)) {
        first->setChecked(true);
    }
    // idClicked comes from clicks, not from setChecked(), which is why setCurrent() stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentChanged);
}

int SegmentedControl::current() const {
    // This is -1 when there are no titles, as no button is checked then.
    return m_group->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    // An index without a button, such as -1, leaves the selection as it was.
    if (auto* button = m_group->button(index)) {
        button->setChecked(true);
    }
}

} // namespace kestrova::ui
