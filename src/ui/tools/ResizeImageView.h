/*
 * Declares a page that owns its model by value and keeps plain pointers to the widgets it must
 * reach again after building them. The make functions fill the pointers of their own group, so
 * they have to run before sync().
 */
#pragma once
// The Resize Image page: five ways to resize every dropped picture, with a preview line for
// the first one.

#include "ResizeImageModel.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/ToolScaffold.h"

class QLabel;
class QSlider;
class QSpinBox;

namespace kestrova::ui::tools {

class QualitySlider;

class ResizeImageView : public ToolScaffold {
    Q_OBJECT
public:
    ResizeImageView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const ResizeImageModel& model() const { return m_model; }

private:
    QWidget* makeKBControls(QWidget* parent);
    QWidget* makePercentControls(QWidget* parent);
    QWidget* makeBoxControls(QWidget* parent);
    void sync();
    void run();

    ResizeImageModel m_model;
    SegmentedControl* m_mode = nullptr;
    QWidget* m_kbControls = nullptr;
    QWidget* m_percentControls = nullptr;
    QWidget* m_boxControls = nullptr;
    QSpinBox* m_kb = nullptr;
    QSpinBox* m_minKB = nullptr;
    // Holds steps, not percent; the readout beside it shows the percentage.
    QSlider* m_percent = nullptr;
    QLabel* m_percentReadout = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QLabel* m_modeNote = nullptr;
    // Hidden in KB mode, where the model reports no quality choice.
    QualitySlider* m_quality = nullptr;
};

} // namespace kestrova::ui::tools
