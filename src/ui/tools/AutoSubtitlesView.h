#pragma once
// The page of the Auto Subtitles tool: one video's speech recognised into caption lines,
// checked and fixed by the person (or not, in one step), then burned in a chosen caption
// look and/or saved as subtitle files.

#include "AutoSubtitlesModel.h"

#include "ui/kit/ToolScaffold.h"

#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova::ui::tools {

class CaptionLookEditor;
class CueReviewEditor;
class SpeechLanguagePicker;

class AutoSubtitlesView : public ToolScaffold {
    Q_OBJECT
public:
    AutoSubtitlesView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    AutoSubtitlesModel& model() { return m_model; }
    CaptionLookEditor* lookEditor() const { return m_look; }
    CueReviewEditor* reviewEditor() const { return m_cues; }

private:
    void makeLooksCard();
    void update();
    std::optional<std::filesystem::path> video() const;

    AutoSubtitlesModel m_model;
    QLabel* m_speechTitle;
    SpeechLanguagePicker* m_language;
    QPushButton* m_startOver;
    QCheckBox* m_hinglish;
    QCheckBox* m_review;
    OptionsCard* m_reviewCard;
    CueReviewEditor* m_cues;
    QLabel* m_lookTitle;
    QCheckBox* m_burn;
    CaptionLookEditor* m_look;
    QLineEdit* m_hook;
    std::vector<std::pair<AutoSubtitlesModel::File, QCheckBox*>> m_files;
};

} // namespace kestrova::ui::tools
