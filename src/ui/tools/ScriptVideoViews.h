#pragma once
// The pages that turn a script into a narrated, captioned video: Text to Video, where the
// person writes the script, and the Reel Generator, where the AI writer writes it from a
// topic first.

#include "LatestLoad.h"
#include "ScriptVideoModels.h"

#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class ChoicePicker;
class ScriptVideoForm;

class TextToVideoView : public ToolScaffold {
    Q_OBJECT
public:
    TextToVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const TextToVideoModel& model() const { return m_model; }

private:
    void update();

    TextToVideoModel m_model;
};

class ReelGeneratorView : public ToolScaffold {
    Q_OBJECT
public:
    ReelGeneratorView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const ReelGeneratorModel& model() const { return m_model; }

protected:
    bool event(QEvent* event) override;

private:
    QHBoxLayout* makeWriteRow(QWidget* idea);
    void update();
    void writeScript();
    // The Language rows again: their " (needs Claude)" follows the writer setting.
    void labelLanguages();

    ReelGeneratorModel m_model;
    QLineEdit* m_topic;
    ChoicePicker* m_tone;
    SegmentedControl* m_length;
    ChoicePicker* m_language;
    QCheckBox* m_caption;
    QPushButton* m_write;
    QWidget* m_writing;
    QLabel* m_error;
    ScriptVideoForm* m_form;
    LatestLoad m_writer; // last: stops and waits for a script request before the rest goes
};

} // namespace kestrova::ui::tools
