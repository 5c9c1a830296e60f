#pragma once
// Finding a page's buttons the way a person does: by the title they show.

#include <QAbstractButton>
#include <QWidget>

namespace kestrova::test {

// The page's button showing `text` (a run button shows "&" doubled), or null.
inline QAbstractButton* buttonTitled(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace kestrova::test
