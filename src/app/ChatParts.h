#pragma once
// Pieces the Ask Claude views share: symbol images a line tall, emptying a layout whose
// widgets may be running their own handlers, and the scrolled column of the setup and consent
// screens. GUI thread only.

#include "ui/kit/Theme.h"

#include <QScrollArea>

#include <string_view>

class QLabel;
class QLayout;
class QToolButton;
class QVBoxLayout;

namespace kestrova::app {

// A symbol image as tall as a line of `style`.
QLabel* chatSymbol(std::string_view name, ui::Theme::FontStyle style, const QColor& color,
                   QWidget* parent);
QToolButton* chatSymbolButton(std::string_view name, ui::Theme::FontStyle style,
                              const QColor& color, const QString& help, QWidget* parent);
// Takes every item out of `layout`; its widgets leave at once and are deleted later.
void clearLayout(QLayout* layout);

// A scroll view over a column of at most `width`; the rows go into box().
class ChatColumnPage : public QScrollArea {
protected:
    ChatColumnPage(int width, int spacing, QWidget* parent);
    QVBoxLayout* box() const { return m_box; }

private:
    QVBoxLayout* m_box = nullptr;
};

} // namespace kestrova::app
