/*
 * Sizes symbols and symbol buttons to a line of text, empties layouts, and builds a scrolled
 * column of limited width. A page derived from ChatColumnPage fills the layout that box() returns
 * and can empty it with clearLayout before filling it again. The layout itself survives this, so
 * the stored pointer stays valid.
 */
#include "ChatParts.h"

#include "ChatItems.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace Theme = ui::Theme;

QLabel* chatSymbol(std::string_view name, Theme::FontStyle style, const QColor& color,
                   QWidget* parent) {
    return symbolLabel(name, QFontMetrics(Theme::font(style)).height(), color, parent);
}

QToolButton* chatSymbolButton(std::string_view name, Theme::FontStyle style, const QColor& color,
                              const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    const int side = QFontMetrics(Theme::font(style)).height();
    button->setIcon(ui::Icons::icon(name, color));
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    button->setToolTip(help);
    // The button has no text, so the help text also serves as its name for screen readers.
    button->setAccessibleName(help);
    return button;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleted later, as it may be running one of its own handlers.
            widget->hide();
            // Without its parent the widget is out of the page at once, though it lives until
            // control returns to the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a widget this is just the layout's wrapper. For a nested layout it is the layout
        // itself, which is why that one is emptied first.
        delete item;
    }
}

ChatColumnPage::ChatColumnPage(int width, int spacing, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget(this);
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(width);
    m_box = new QVBoxLayout(column);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(spacing);
    // Up to its widest, then wrapping; the row's spacer takes the rest.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addWidget(column, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    setWidget(canvas);
}

} // namespace kestrova::app
