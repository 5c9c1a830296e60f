#pragma once
// The page behind HEIC to JPG, Convert Image and Compress Image: one format, quality and size
// for every dropped picture.

#include "ImageBatchModel.h"
#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace kestrova::ui::tools {

class QualitySlider;

class ImageBatchView : public ToolScaffold {
    Q_OBJECT
public:
    ImageBatchView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const ImageBatchModel& model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void run();

    ImageBatchModel m_model;
    std::vector<std::optional<ImageFormat>> m_formats;
    QComboBox* m_format = nullptr;
    QualitySlider* m_quality = nullptr;
    QWidget* m_maxSizeRow = nullptr;
    QComboBox* m_maxSize = nullptr;
    QLabel* m_pngNote = nullptr;
    QCheckBox* m_keepMetadata = nullptr;
    QLabel* m_jpgNote = nullptr;
};

} // namespace kestrova::ui::tools
