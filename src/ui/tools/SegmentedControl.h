#pragma once
// A row of exclusive, checkable buttons: the window's segmented picker.

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace kestrova::ui {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);
    int current() const;
    void setCurrent(int index); // emits nothing

signals:
    void currentChanged(int index);

private:
    QButtonGroup* m_group;
};

} // namespace kestrova::ui
