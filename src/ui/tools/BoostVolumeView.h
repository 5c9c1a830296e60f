#pragma once
// The page of the Increase Volume tool: a gain in decibels, the loudest peak just below
// full scale, or podcast loudness, applied to every file of the list in turn.

#include "BoostVolumeModel.h"

#include "ui/kit/SegmentedControl.h"
#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace kestrova::ui::tools {

class BoostVolumeView : public ToolScaffold {
    Q_OBJECT
public:
    BoostVolumeView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const BoostVolumeModel& model() const { return m_model; }

private:
    void update();

    BoostVolumeModel m_model;
    SegmentedControl* m_modes;
    QWidget* m_boost;
    QSlider* m_gain;
    QLabel* m_gainText;
    QLabel* m_explanation;
    QCheckBox* m_limiter;
    QLabel* m_modeText;
};

} // namespace kestrova::ui::tools
