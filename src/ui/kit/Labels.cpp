/*
 * Makes the labels and tool tips of the window so that text from outside is never read as markup.
 * Each label maker starts from plainLabel and adds font, wrapping or colour on top.
 */
#include "Labels.h"

#include <QLabel>
#include <QTextDocument>

namespace kestrova::ui {

namespace {
QString colored(const QColor& color) {
    return QStringLiteral("color: %1;").arg(Theme::css(color));
}
} // namespace

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, so the label has no moment in which it guesses the format.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) {
    // Tool tips guess rich text from the text itself: mark it up as escaped text instead.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Escaping shows tags as typed, and pre-wrap keeps line breaks and runs of spaces that HTML
    // would fold together.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QLabel* styledLabel(const QString& text, Theme::FontStyle style, const QColor& color,
                    QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Theme::font(style));
    label->setStyleSheet(colored(color));
    return label;
}

QLabel* wrappingLabel(const QString& text, const TextLook& look, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Theme::font(look.style, look.isBold));
    label->setWordWrap(true);
    if (look.isSecondary) {
        // Changes a copy of the label's palette and only its text colour; without isSecondary the
        // label keeps the inherited one.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryText());
        label->setPalette(palette);
    }
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    // Sets no font, unlike captionLabel, so the inherited one stays.
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(colored(Theme::secondaryText()));
    return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = styledLabel(text, Theme::FontStyle::caption, Theme::secondaryText(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace kestrova::ui
