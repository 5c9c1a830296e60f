/*
 * Keeps the whole name apart from the shown text, which is cut anew from it whenever the name or
 * the width changes.
 */
#include "ElidedLabel.h"

#include "Labels.h"
#include "Theme.h"

namespace kestrova::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // A name is text, never markup.
    setTextFormat(Qt::PlainText);
    // The text's own width must not drive the layout, or a long name would widen the row instead
    // of being shortened.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFont(Theme::fileNameFont(font()));
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    setToolTip(plainToolTip(text));
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 6, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(width(), 1)));
}

} // namespace kestrova::ui
