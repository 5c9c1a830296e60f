#pragma once
// The page of AI Dubbing: a video re-voiced in another language by a voice of this computer,
// with the translated lines read and fixed before the voice is made (or made at once).

#include "AIDubbingModel.h"

#include "core/GuiLink.h"
#include "ui/kit/ToolScaffold.h"

#include <memory>

class QCheckBox;
class QLabel;
class QSlider;

namespace kestrova::ui::tools {

class LineReviewCard;
class SpeechLanguagePicker;
class TargetLanguagePicker;
class VoiceChooser;

class AIDubbingView : public ToolScaffold {
    Q_OBJECT
public:
    AIDubbingView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~AIDubbingView() override;
    const AIDubbingModel& model() const { return m_model; }

private:
    void connectControls();
    void connectRun();
    void update();
    // The editor card again, for new lines or none.
    void showLines();

    AIDubbingModel m_model;
    LineReviewCard* m_review;
    SpeechLanguagePicker* m_spoken;
    TargetLanguagePicker* m_target;
    QCheckBox* m_reviewSwitch;
    VoiceChooser* m_voice;
    QCheckBox* m_keepMusic;
    QWidget* m_volumeRow;
    QSlider* m_volume;
    QLabel* m_volumeText;
    QCheckBox* m_alsoTrack;
    QLabel* m_trackNote;
    QWidget* m_refusalRow;
    QLabel* m_refusal;
    std::shared_ptr<GuiLink<AIDubbingView>> m_link;
};

} // namespace kestrova::ui::tools
