#pragma once
// The form of the pages that turn a script into a narrated, captioned video: title, script,
// voice language, speed and voice, frame shape, background theme and photos, caption look.
// It edits the page's ScriptVideo in place and reports every edit; it runs and checks
// nothing. GUI thread only.

#include "ScriptVideoModels.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace kestrova::ui::tools {

class CaptionLookEditor;
class ChoicePicker;
class ImageListPicker;
class ThemePicker;
class VoiceChooser;

class ScriptVideoForm : public QWidget {
    Q_OBJECT
public:
    // `video` must outlive the form.
    explicit ScriptVideoForm(ScriptVideo& video, QWidget* parent = nullptr);
    // Shows the values again after the page changed them.
    void reload();

signals:
    void edited();

private:
    void connectControls();
    void changed();

    ScriptVideo& m_video;
    QLineEdit* m_title;
    QPlainTextEdit* m_script;
    QComboBox* m_language;
    QSlider* m_speed;
    VoiceChooser* m_voice;
    ChoicePicker* m_format;
    ThemePicker* m_theme;
    ImageListPicker* m_images;
    CaptionLookEditor* m_look;
};

} // namespace kestrova::ui::tools
