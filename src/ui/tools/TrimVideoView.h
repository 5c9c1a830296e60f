#pragma once
// The Trim Video page: the first input in the preview and range editor, and the chosen range
// saved losslessly or frame-exact.

#include "VideoPageModels.h"
#include "VideoRangePage.h"

class QCheckBox;
class QLabel;

namespace kestrova::ui::tools {

class TrimVideoView : public VideoRangePage<TrimVideoModel> {
    Q_OBJECT
public:
    TrimVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    QCheckBox& exactToggle() const { return *m_exact; }

private:
    void takeFacts(const std::optional<VideoEngine::VideoInfo>& info) override;
    void refresh() override;

    QCheckBox* m_exact;
    QLabel* m_modeText;
};

} // namespace kestrova::ui::tools
