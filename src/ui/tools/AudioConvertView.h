#pragma once
// The page of the Convert Audio and Extract Audio tools: format and quality, then every
// file of the list converted in turn.

#include "AudioConvertModel.h"

#include "ui/kit/ToolScaffold.h"

class QLabel;

namespace kestrova::ui::tools {

class ChoicePicker;

class AudioConvertView : public ToolScaffold {
    Q_OBJECT
public:
    AudioConvertView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const AudioConvertModel& model() const { return m_model; }

private:
    void update();

    AudioConvertModel m_model;
    ChoicePicker* m_format;
    ChoicePicker* m_bitrate;
    QLabel* m_description;
};

} // namespace kestrova::ui::tools
