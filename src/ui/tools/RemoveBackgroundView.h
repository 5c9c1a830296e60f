#pragma once
// The Remove Background page: the first photo beside its cut-out, the background and crop
// choices, and a run that cuts out every dropped photo.

#include "RemoveBackgroundModel.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrova::ui::tools {

class PicturePane;

class RemoveBackgroundView : public ToolScaffold {
    Q_OBJECT
public:
    RemoveBackgroundView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const RemoveBackgroundModel& model() const { return m_model; }

private:
    void sync();
    void run();

    RemoveBackgroundModel m_model;
    PicturePane* m_original = nullptr;
    PicturePane* m_result = nullptr;
    QLabel* m_resultLabel = nullptr;
    QWidget* m_errorLine = nullptr;
    QLabel* m_error = nullptr;
    SegmentedControl* m_background = nullptr;
    QPushButton* m_colorWell = nullptr;
    QCheckBox* m_crop = nullptr;
    QLabel* m_caption = nullptr;
};

} // namespace kestrova::ui::tools
