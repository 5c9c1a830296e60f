#pragma once
// The Video to GIF page: a stretch of at most 30 s of the first input chosen in the range
// editor, with the GIF's width, frame rate, speed, quality and looping, and its frame count.

#include "VideoPageModels.h"
#include "VideoRangePage.h"

namespace kestrova::ui::tools {

class VideoToGIFView : public VideoRangePage<VideoToGIFModel> {
    Q_OBJECT
public:
    VideoToGIFView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

private:
    void takeFacts(const std::optional<VideoEngine::VideoInfo>& info) override;
};

} // namespace kestrova::ui::tools
