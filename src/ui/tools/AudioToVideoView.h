#pragma once
// The Audio to Video page: one recording turned into a waveform video with a title, a cover,
// a theme and, when asked for, captions from the speech.

#include "AudioToVideoModel.h"

#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QLineEdit;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class CaptionLookEditor;
class ChoicePicker;
class ImageListPicker;
class SpeechLanguagePicker;
class ThemePicker;

class AudioToVideoView : public ToolScaffold {
    Q_OBJECT
public:
    AudioToVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const AudioToVideoModel& model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectControls();
    void fillTitle();
    void update();

    AudioToVideoModel m_model;
    QLineEdit* m_title;
    ImageListPicker* m_cover;
    ChoicePicker* m_aspect;
    SegmentedControl* m_wave;
    ThemePicker* m_theme;
    QCheckBox* m_captions;
    SpeechLanguagePicker* m_language;
    CaptionLookEditor* m_look;
};

} // namespace kestrova::ui::tools
