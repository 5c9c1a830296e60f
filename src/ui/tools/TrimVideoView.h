#pragma once
// The Trim Video page: the first input in the preview and range editor, and the chosen range
// saved losslessly or frame-exact.

#include "VideoPageModels.h"
#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QLabel;

namespace kestrova::ui {

class VideoPreview;
class VideoRangeEditor;

class TrimVideoView : public ToolScaffold {
    Q_OBJECT
public:
    TrimVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    const TrimVideoModel& model() const { return m_model; }
    VideoPreview& preview() const { return *m_preview; }
    VideoRangeEditor& editor() const { return *m_editor; }
    QCheckBox& exactToggle() const { return *m_exact; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void previewChanged();
    void refresh();

    TrimVideoModel m_model;
    VideoPreview* m_preview;
    VideoRangeEditor* m_editor;
    QCheckBox* m_exact;
    QLabel* m_modeText;
    std::optional<double> m_duration;
};

} // namespace kestrova::ui
