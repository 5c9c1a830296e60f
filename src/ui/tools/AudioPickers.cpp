/*
 * Pairs a label with a combo box whose entries carry integer tags, so owners work with tags and
 * never with row numbers.
 */
#include "AudioPickers.h"

#include "ui/kit/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace kestrova::ui::tools {

ChoicePicker::ChoicePicker(const QString& label, int maxWidth, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_box(new QComboBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label->setBuddy(m_box);
    row->addWidget(m_label);
    row->addWidget(m_box, 1);
    setMaximumWidth(maxWidth);
    // activated fires for the person's choices and not for setCurrentIndex(), which lets owners
    // call setCurrent() from their update without an echo.
    connect(m_box, &QComboBox::activated, this,
            [this](int index) { emit chosen(m_box->itemData(index).toInt()); });
}

void ChoicePicker::alignLabels(std::initializer_list<ChoicePicker*> pickers) {
    int widest = 0;
    for (const ChoicePicker* picker : pickers) {
        widest = std::max(widest, picker->m_label->sizeHint().width());
    }
    // Label widths of 50 and 70 both get a minimum of 70.
    for (ChoicePicker* picker : pickers) {
        picker->m_label->setMinimumWidth(widest);
    }
}

void ChoicePicker::addChoice(const QString& text, int tag) {
    m_box->addItem(text, tag);
}

void ChoicePicker::setCurrent(int tag) {
    // An unknown tag gives index -1, which clears the selection; current() then returns 0.
    m_box->setCurrentIndex(m_box->findData(tag));
}

int ChoicePicker::current() const {
    return m_box->currentData().toInt();
}

} // namespace kestrova::ui::tools
