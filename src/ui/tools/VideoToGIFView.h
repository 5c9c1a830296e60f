#pragma once
// The Video to GIF page: a stretch of at most 30 s of the first input chosen in the range
// editor, with the GIF's width, frame rate, speed, quality and looping, and its frame count.

#include "VideoPageModels.h"
#include "ui/kit/ToolScaffold.h"

namespace kestrova::ui {

class VideoPreview;
class VideoRangeEditor;

class VideoToGIFView : public ToolScaffold {
    Q_OBJECT
public:
    VideoToGIFView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    const VideoToGIFModel& model() const { return m_model; }
    VideoPreview& preview() const { return *m_preview; }
    VideoRangeEditor& editor() const { return *m_editor; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void previewChanged();
    void refresh();

    VideoToGIFModel m_model;
    VideoPreview* m_preview;
    VideoRangeEditor* m_editor;
    std::optional<double> m_duration;
};

} // namespace kestrova::ui
