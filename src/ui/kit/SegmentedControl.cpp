/*
 * Builds one checkable button per title and puts them in a button group whose ids are the title
 * positions, so an id serves directly as a segment index. Clicks travel from the group's idClicked
 * signal to currentChanged, while setCurrent() checks a button without raising that signal. The
 * group is exclusive by default, so checking one segment unchecks the one before it.
 */
#include "SegmentedControl.h"

#include "Theme.h"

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
    const QString accent = Theme::css(Theme::accent());
    const QString line = Theme::css(Theme::separator());
    for (int i = 0; i < titles.size(); ++i) {
        // A lone "&" would mark a shortcut letter ("Fill & crop").
        auto* button = new QPushButton(
            QString(titles[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        // Outer corners rounded; neighbours share one line, so every segment but the first
        // drops its left border.
        QString shape = QStringLiteral("border: 1px solid %1;").arg(line);
        if (i == 0) {
            shape +=
                QStringLiteral(" border-top-left-radius: 6px; border-bottom-left-radius: 6px;");
        } else {
            shape += QStringLiteral(" border-left: none;");
        }
        // Not an else branch: a single title is both first and last and gets all four corners
        // rounded.
        if (i == titles.size() - 1) {
            shape +=
                QStringLiteral(" border-top-right-radius: 6px; border-bottom-right-radius: 6px;");
        }
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; background: "
                                             "transparent; %1 } QPushButton:checked { "
                                             "background: %2; color: white; }")
                                  .arg(shape, accent));
        // The explicit id matters, since the group would otherwise hand out negative ids of its
        // own.
        m_group->addButton(button, i);
        row->addWidget(button, 1);
    }
    setCurrent(0);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentChanged);
}

// Gives -1 when no segment is checked, as with an empty list of titles.
int SegmentedControl::current() const {
    return m_group->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    // An index without a button leaves the choice as it was.
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
    }
}

} // namespace kestrova::ui
