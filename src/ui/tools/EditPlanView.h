#pragma once
// The AI editor's list of proposed cuts: a header with the length before and after the edit
// and how many cuts are on, "All on" and "All off", and one row per cut (switch, start, kind,
// what is cut, struck through while the cut is on, and its length). Rows are painted only
// when in view, so plans with hundreds of cuts open and switch at once. It edits the plan it
// is given in place. GUI thread only.

#include "pipelines/EditPlan.h"

#include <QWidget>

class QLabel;
class QListView;
class QPushButton;

namespace kestrova::ui::tools {

class CutListModel;

class EditPlanView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 300;

    explicit EditPlanView(QWidget* parent = nullptr);
    // The plan to show and edit (null: none); it must outlive its showing here.
    void setPlan(pipelines::EditPlan* plan);
    // Shows the plan again after it was changed elsewhere.
    void refresh();
    // Switches cut `row` on or off, as a click on its switch does.
    void setCut(int row, bool enabled);
    void setAll(bool enabled);
    QListView* list() const { return m_list; }

signals:
    // The person switched cuts.
    void edited();

private:
    void showHeader();
    void fitList();

    pipelines::EditPlan* m_plan = nullptr;
    QLabel* m_lengths;
    QLabel* m_count;
    QPushButton* m_allOn;
    QPushButton* m_allOff;
    QLabel* m_empty;
    QListView* m_list;
    CutListModel* m_model;
};

} // namespace kestrova::ui::tools
