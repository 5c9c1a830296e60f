#pragma once
// The Compress Video page: quality and resolution presets, HEVC and sound choices, and an
// estimate of the results' size from every input's facts, read off the GUI thread.

#include "VideoPageModels.h"
#include "ui/kit/ToolScaffold.h"

class QLabel;

namespace kestrova::ui::tools {

class LatestLoad;

class CompressVideoView : public ToolScaffold {
    Q_OBJECT
public:
    CompressVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    const CompressVideoModel& model() const { return m_model; }
    // Reads the facts of the current files again (on a change of the list).
    void loadFacts();

private:
    void refresh();

    CompressVideoModel m_model;
    LatestLoad* m_load;
    Files m_loaded;
    QLabel* m_source;
};

} // namespace kestrova::ui::tools
