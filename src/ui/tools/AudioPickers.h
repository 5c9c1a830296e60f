#pragma once
// The labelled pop-up pickers of the audio pages: output format, quality, and any other
// short list of tagged choices. The owner keeps the value: it sets the current tag, and the
// picker reports the person's choices through chosen(). GUI thread only.

#include "core/QtStrings.h"

#include <QString>
#include <QWidget>

#include <initializer_list>
#include <string_view>

class QComboBox;
class QLabel;

namespace kestrova::ui::tools {

class ChoicePicker : public QWidget {
    Q_OBJECT
public:
    ChoicePicker(const QString& label, int maxWidth, QWidget* parent = nullptr);
    void addChoice(const QString& text, int tag);
    // Shows the entry with `tag` without reporting it.
    void setCurrent(int tag);
    int current() const;
    QComboBox* box() const { return m_box; }
    // Stacked pickers line their boxes up under the widest label.
    static void alignLabels(std::initializer_list<ChoicePicker*> pickers);

signals:
    void chosen(int tag);

private:
    QLabel* m_label;
    QComboBox* m_box;
};

// A picker under `label` with the labels of `choices` (Choice values of an enum or a whole
// number), each tagged with its value as int.
template <typename Choices>
ChoicePicker* makePicker(std::string_view label, const Choices& choices, int maxWidth,
                         QWidget* parent) {
    auto* picker = new ChoicePicker(qstring(label), maxWidth, parent);
    for (const auto& choice : choices) {
        picker->addChoice(qstring(choice.label), int(choice.value));
    }
    return picker;
}

} // namespace kestrova::ui::tools
