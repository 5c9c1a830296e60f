#pragma once
// The pages of the sound clean-up tools: Noise Remover, Music Mixer and Vocal Remover. Each
// shows its options once a file is chosen and works on the first file.

#include "CleanupModels.h"

#include "ui/kit/ToolScaffold.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class AudioFilePicker;
class ChoicePicker;

class NoiseRemoverView : public ToolScaffold {
    Q_OBJECT
public:
    NoiseRemoverView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const NoiseRemoverModel& model() const { return m_model; }

private:
    void update();

    NoiseRemoverModel m_model;
    SegmentedControl* m_strengths;
    QLabel* m_help;
};

class MusicMixerView : public ToolScaffold {
    Q_OBJECT
public:
    MusicMixerView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const MusicMixerModel& model() const { return m_model; }

private:
    void update();

    MusicMixerModel m_model;
    SegmentedControl* m_modes;
    QLabel* m_voiceOnly;
    AudioFilePicker* m_track;
    QWidget* m_levelRow;
    QLabel* m_levelLabel;
    QSlider* m_level;
    QLabel* m_levelText;
    QLabel* m_duckText;
    QCheckBox* m_duck;
    QLabel* m_trackText;
    QCheckBox* m_stems;
};

class VocalRemoverView : public ToolScaffold {
    Q_OBJECT
public:
    VocalRemoverView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const VocalRemoverModel& model() const { return m_model; }

private:
    void update();

    VocalRemoverModel m_model;
    QCheckBox* m_instrumental;
    QCheckBox* m_vocals;
    ChoicePicker* m_format;
};

} // namespace kestrova::ui::tools
