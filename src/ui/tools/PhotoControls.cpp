/*
 * Builds small ready-laid-out widgets for option cards, each created under the given parent. Where
 * the caller needs an inner control as well as the row, the builder hands it back through a
 * pointer reference, overwriting whatever that pointer held.
 */
#include "PhotoControls.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova::ui::tools {

// The combo comes back empty, so the caller fills it after this call. With a `maxWidth` of 420 and
// a title of 110, the 10 px gap leaves the combo at most 300.
QWidget* pickerRow(const QString& title, int maxWidth, QComboBox*& combo, QWidget* parent,
                   int titleWidth) {
    auto* row = new QWidget(parent);
    row->setMaximumWidth(maxWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new QLabel(title, row);
    label->setFixedWidth(titleWidth);
    combo = new QComboBox(row);
    combo->setAccessibleName(title);
    label->setBuddy(combo);
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    return row;
}

QPushButton* linkButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The link colour is written into the style sheet as text when the button is made.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; }")
            .arg(Theme::css(Theme::link())));
    return button;
}

QWidget* warningLine(QLabel*& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap("exclamationmark.triangle.fill", 16, Theme::warning(),
                                  row->devicePixelRatioF()));
    // Keeps the symbol beside the first line when the text wraps onto several.
    icon->setAlignment(Qt::AlignTop);
    // The label starts empty; the caller keeps the pointer and sets the message later.
    text = plainLabel({}, row);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::warning())));
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    return row;
}

} // namespace kestrova::ui::tools
