#pragma once
// The page of the Audio Cutter tool: the first file's waveform on a range timeline, the
// selection played through the preview, fades, format and quality, then one cut (or an
// iPhone ringtone of up to 40 s).

#include "AudioCutterModel.h"
#include "AudioPreview.h"

#include "ui/kit/RangeTimeline.h"
#include "ui/kit/TimeField.h"
#include "ui/kit/ToolScaffold.h"
#include "ui/kit/WaveformShape.h"

class QCheckBox;
class QLabel;

namespace kestrova::ui::tools {

class ChoicePicker;

class AudioCutterView : public ToolScaffold {
    Q_OBJECT
public:
    AudioCutterView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const AudioCutterModel& model() const { return m_model; }
    AudioPreview& preview() { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeSoundArea(QWidget* parent);
    void makeFailedState();
    void makeReadingState();
    void loadFirstFile();
    void update();

    AudioCutterModel m_model;
    AudioPreview m_preview;
    QWidget* m_sound;
    QWidget* m_ready;
    QWidget* m_failed;
    QWidget* m_reading;
    QLabel* m_error;
    RangeTimeline* m_timeline;
    WaveformShape* m_waveform;
    TimeField* m_start;
    TimeField* m_end;
    QCheckBox* m_fadeIn;
    QCheckBox* m_fadeOut;
    ChoicePicker* m_format;
    ChoicePicker* m_bitrate;
    QLabel* m_ringtoneHint;
};

} // namespace kestrova::ui::tools
