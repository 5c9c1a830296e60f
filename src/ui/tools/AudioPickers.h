#pragma once
// The labelled pop-up pickers of the audio pages: output format, quality, and any other
// short list of tagged choices. The owner keeps the value: it sets the current tag, and the
// picker reports the person's choices through chosen(). GUI thread only.

#include <QString>
#include <QWidget>

#include <initializer_list>

class QComboBox;
class QLabel;

namespace kestrova::ui {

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

// "Format": the output formats (AudioFormat as int), the ringtone only when allowed.
ChoicePicker* makeFormatPicker(bool allowRingtone, QWidget* parent);
// "Quality": the bit rates in bits per second.
ChoicePicker* makeBitratePicker(QWidget* parent);

} // namespace kestrova::ui
