#pragma once
// Small builders for the rows of the photo pages' option cards.

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrova::ui {

// A caption-sized note in the secondary colour, wrapping.
QLabel* noteLabel(const QString& text, QWidget* parent);
// A row "title  [combo]" whose combo is at most `maxWidth` wide; the row is returned and the
// combo given back through `combo`.
QWidget* pickerRow(const QString& title, int maxWidth, QComboBox*& combo, QWidget* parent);
// A flat button drawn as a link in the accent colour.
QPushButton* linkButton(const QString& title, QWidget* parent);
// A line in orange with the warning symbol, for a problem shown inline.
QWidget* warningLine(QLabel*& text, QWidget* parent);

} // namespace kestrova::ui
