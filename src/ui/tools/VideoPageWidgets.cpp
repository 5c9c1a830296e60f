#include "VideoPageWidgets.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova::ui {

IconLabel::IconLabel(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon->setFixedSize(16, 16);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void IconLabel::show(std::string_view symbol, const QString& text, const QColor& color) {
    m_icon->setPixmap(Icons::pixmap(symbol, 16, color, devicePixelRatioF()));
    m_text->setText(text);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(color)));
    m_text->setFont(font());
}

QString IconLabel::text() const {
    return m_text->text();
}

SegmentedChoice::SegmentedChoice(const QStringList& labels, int chosen,
                                 std::function<void(int)> chose, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString accent = Theme::css(Theme::accent());
    const QString line = Theme::css(Theme::separator());
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setChecked(i == chosen);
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
        if (i == labels.size() - 1) {
            shape +=
                QStringLiteral(" border-top-right-radius: 6px; border-bottom-right-radius: 6px;");
        }
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; background: "
                                             "transparent; %1 } QPushButton:checked { "
                                             "background: %2; color: white; }")
                                  .arg(shape, accent));
        m_group->addButton(button, i);
        row->addWidget(button, 1);
    }
    connect(m_group, &QButtonGroup::idClicked, this,
            [chose = std::move(chose)](int index) { chose(index); });
}

void SegmentedChoice::choose(int index) {
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
    }
}

} // namespace kestrova::ui
