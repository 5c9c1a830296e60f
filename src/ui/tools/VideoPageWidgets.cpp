/*
 * Pairs a fixed 16-pixel symbol with wrapping text the mouse can select, and replaces symbol, text
 * and colour together on each call.
 */
#include "VideoPageWidgets.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrova::ui::tools {

IconLabel::IconLabel(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(plainLabel({}, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon->setFixedSize(16, 16);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void IconLabel::show(std::string_view symbol, const QString& text, const QColor& color) {
    // Drawn for the pixel ratio at the time of this call; the pixmap stays as it is until the next
    // one.
    m_icon->setPixmap(Icons::pixmap(symbol, 16, color, devicePixelRatioF()));
    m_text->setText(text);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(color)));
    m_text->setFont(font());
}

QString IconLabel::text() const {
    return m_text->text();
}

} // namespace kestrova::ui::tools
