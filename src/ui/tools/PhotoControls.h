#pragma once
// Small builders for the rows of the photo pages' option cards.

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrova::ui::tools {

// The width of the titles before the controls of one card, so the controls line up.
inline constexpr int kTitleWidth = 64;
// A row "title  [combo]", at most `maxWidth` wide, its title `titleWidth` wide; the row is
// returned and the combo given back through `combo`.
QWidget* pickerRow(const QString& title, int maxWidth, QComboBox*& combo, QWidget* parent,
                   int titleWidth = kTitleWidth);
// A flat button drawn as a link, in the link colour.
QPushButton* linkButton(const QString& title, QWidget* parent);
// A line in orange with the warning symbol, for a problem shown inline.
QWidget* warningLine(QLabel*& text, QWidget* parent);

} // namespace kestrova::ui::tools
