#pragma once
// A labelled field for a number of seconds with one decimal, in the current locale's number
// format: "<label> [  12.5] s". The host keeps the value: it sets it, and the field reports
// each committed entry through valueEdited, already held inside the field's range. Text
// that is not a number writes nothing. GUI thread only.

#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace kestrova::ui {

// The value as the field shows it: rounded to tenths, halves away from zero.
QString timeFieldText(double seconds, const QLocale& locale = {});
// The typed number held inside low … high; absent when the text is not a number.
std::optional<double> parseTimeField(const QString& text, double low, double high,
                                     const QLocale& locale = {});

class TimeField : public QWidget {
    Q_OBJECT
public:
    explicit TimeField(const QString& label, QWidget* parent = nullptr);
    void setValue(double seconds);
    void setRange(double low, double high);
    double value() const { return m_value; }
    QLineEdit* editor() const { return m_editor; }

signals:
    void valueEdited(double seconds);

private:
    void commit();

    QLabel* m_label;
    QLineEdit* m_editor;
    double m_value = 0;
    double m_low = 0;
    double m_high = 0;
};

} // namespace kestrova::ui
