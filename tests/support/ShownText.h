#pragma once
// What a person sees of the labels and tool tips in a widget tree, for tests that check outside
// text is shown as typed, never drawn as markup. Window tests only.

#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace kestrova::test {

// `text` as Qt draws it in `format`: markup taken as rich text is reduced to what shows.
inline QString shownText(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What shows of every label text and tool tip under `root` (itself included) that holds
// `marker`.
inline QStringList shownTexts(const QWidget& root, const QString& marker) {
    QStringList shown;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.append(child);
    }
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && label->text().contains(marker)) {
            shown.append(shownText(label->text(), label->textFormat()));
        }
        if (widget->toolTip().contains(marker)) {
            shown.append(shownText(widget->toolTip(), Qt::AutoText));
        }
    }
    return shown;
}

} // namespace kestrova::test
