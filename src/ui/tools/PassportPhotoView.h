#pragma once
// The Passport Photo page: a live preview with crown and chin guides beside the choices of
// country or form, size, file-size limit, background, head size and position.

#include "PassportPhotoModel.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kestrova::ui::tools {

class PassportPreview;

class PassportPhotoView : public ToolScaffold {
    Q_OBJECT
public:
    PassportPhotoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const PassportPhotoModel& model() const { return m_model; }

private:
    QWidget* makeControls(QWidget* parent);
    void connectControls(QPushButton* reset);
    void sync();
    void run();

    PassportPhotoModel m_model;
    std::vector<PassportSpec> m_specs;
    PassportPreview* m_preview = nullptr;
    QComboBox* m_spec = nullptr;
    QWidget* m_customRow = nullptr;
    QDoubleSpinBox* m_customW = nullptr;
    QDoubleSpinBox* m_customH = nullptr;
    SegmentedControl* m_unit = nullptr;
    QLabel* m_sizeCaption = nullptr;
    QComboBox* m_fileSize = nullptr;
    QComboBox* m_background = nullptr;
    QSlider* m_zoom = nullptr;
    QSlider* m_shift = nullptr;
    QCheckBox* m_sheet = nullptr;
};

} // namespace kestrova::ui::tools
