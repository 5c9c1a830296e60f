#pragma once
// A row of joined, exclusive, checkable buttons: the window's segmented picker. The first
// is chosen to begin with. GUI thread only.

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace kestrova::ui {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);
    int current() const;
    void setCurrent(int index); // emits nothing

signals:
    // The person clicked the segment at `index` (also the one already chosen).
    void currentChanged(int index);

private:
    QButtonGroup* m_group;
};

} // namespace kestrova::ui
