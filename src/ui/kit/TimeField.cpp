/*
 * Shows a number of seconds as text and turns committed text back into a number. When editing
 * finishes, commit() holds a valid entry inside the range, shows it and reports it through
 * valueEdited; other text gives way to the last value. setValue() and setRange() emit nothing and
 * do not clamp the value held. The host has to set a range first, since with both bounds at their
 * initial 0 every number typed becomes 0.
 */
#include "TimeField.h"

#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace kestrova::ui {

QString timeFieldText(double seconds, const QLocale& locale) {
    // std::round takes halves away from zero; the locale's own rounding may not.
    return locale.toString(std::round(seconds * 10) / 10, 'f', 1);
}

std::optional<double> parseTimeField(const QString& text, double low, double high,
                                     const QLocale& locale) {
    bool isNumber = false;
    const double typed = locale.toDouble(text.trimmed(), &isNumber);
    // The finite test is needed because "nan" parses as a number and would pass through the
    // clamping below, where comparisons with it are false.
    if (!isNumber || !std::isfinite(typed)) {
        return std::nullopt;
    }
    // The upper bound is applied last, so it wins if low is above high, a case std::clamp does not
    // allow.
    return std::min(std::max(typed, low), high);
}

TimeField::TimeField(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_editor(new QLineEdit(this)) {
    const QString secondary = QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText()));
    m_label->setStyleSheet(secondary);
    m_editor->setFixedWidth(64);
    m_editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_editor->setAccessibleName(label);
    auto* unit = new QLabel(QStringLiteral("s"), this);
    unit->setStyleSheet(secondary);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_editor, 0, Qt::AlignVCenter);
    row->addWidget(unit, 0, Qt::AlignVCenter);

    m_editor->setText(timeFieldText(m_value));
    connect(m_editor, &QLineEdit::editingFinished, this, &TimeField::commit);
}

void TimeField::setValue(double seconds) {
    m_value = seconds;
    m_editor->setText(timeFieldText(seconds));
}

void TimeField::setRange(double low, double high) {
    m_low = low;
    m_high = high;
}

void TimeField::commit() {
    if (const auto typed = parseTimeField(m_editor->text(), m_low, m_high)) {
        // Stored before the signal, so a slot that asks for value() gets the new number. With a
        // range of 0 to 10, typing 12.5 shows and reports 10.
        setValue(*typed);
        emit valueEdited(*typed);
    } else {
        m_editor->setText(timeFieldText(m_value));
    }
}

} // namespace kestrova::ui
