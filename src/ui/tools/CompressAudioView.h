#pragma once
// The page of the Compress Audio tool: a size and a format, an estimate of the results
// beside the run button, then every file of the list compressed in turn.

#include "CompressAudioModel.h"

#include "core/GuiLink.h"
#include "core/Workers.h"
#include "ui/kit/ToolScaffold.h"

#include <memory>
#include <optional>
#include <stop_token>

namespace kestrova::ui::tools {

class ChoicePicker;

class CompressAudioView : public ToolScaffold {
    Q_OBJECT
public:
    CompressAudioView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~CompressAudioView() override; // stops a play-time read still running and waits for it
    const CompressAudioModel& model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();
    // Reads the play times of the files not measured yet, off the GUI thread; a new list
    // stops the read of the previous one.
    void measure();

    CompressAudioModel m_model;
    ChoicePicker* m_size;
    ChoicePicker* m_format;
    std::vector<std::filesystem::path> m_measuring; // the list the current read serves
    std::optional<std::stop_source> m_measure;
    std::shared_ptr<GuiLink<CompressAudioView>> m_link;
    Workers m_workers; // last: joined before the fields above go
};

} // namespace kestrova::ui::tools
