#pragma once
// The Convert to MP4 page (H.264 and HEVC copied, other video re-encoded, files Kestrova
// cannot read converted by the ffmpeg program) and the Mute Videos page.

#include "VideoPageModels.h"
#include "ui/kit/ToolScaffold.h"

namespace kestrova::ui::tools {

class IconLabel;
class LatestLoad;

class ConvertToMP4View : public ToolScaffold {
    Q_OBJECT
public:
    ConvertToMP4View(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    const ConvertToMP4Model& model() const { return m_model; }
    // The readability label as shown; empty while hidden.
    QString labelText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void checkFiles();
    void refresh();

    ConvertToMP4Model m_model;
    LatestLoad* m_check;
    Files m_checked;
    bool m_hasChecked = false;
    IconLabel* m_label;
};

class RemoveAudioView : public ToolScaffold {
    Q_OBJECT
public:
    RemoveAudioView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

private:
    void refresh();
};

} // namespace kestrova::ui::tools
