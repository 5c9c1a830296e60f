#pragma once
// The page of the Text to Speech tool: typed or pasted text read by a voice of this
// computer, heard at once with Listen, and saved as one audio file.

#include "TextToSpeechModel.h"
#include "Voices.h"

#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QSlider;

namespace kestrova::ui::tools {

class ChoicePicker;

class TextToSpeechView : public ToolScaffold {
    Q_OBJECT
public:
    TextToSpeechView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const TextToSpeechModel& model() const { return m_model; }

private:
    QHBoxLayout* makeSpeedAndPitch(QWidget* card);
    void connectControls();
    void update();

    TextToSpeechModel m_model;
    Speaker m_speaker;
    QPlainTextEdit* m_text;
    QLabel* m_counter;
    QComboBox* m_language;
    VoiceChooser* m_voice;
    QSlider* m_speed;
    QLabel* m_speedText;
    QSlider* m_pitch;
    QCheckBox* m_hinglish;
    ChoicePicker* m_format;
};

} // namespace kestrova::ui::tools
