#pragma once
// The page of the AI Video tool while the feature is on: the video model's status card, the
// idea card ("1. Your idea": idea, examples, main character, look, length and shape,
// narration, planning), and once scenes are planned the scenes card and the card "3. Voice,
// captions and music". Everything the person chooses lives in the shared draft; the page
// shows the draft, the model store and the voice setting, and is refreshed whenever one of
// them changes. Make Video starts the session's job through the draft. GUI thread only.

#include "AIVideoModel.h"

#include "aivideo/VideoModelStore.h"
#include "ui/kit/ToolScaffold.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace kestrova::ui {
class ElidedLabel;
class SegmentedControl;
} // namespace kestrova::ui

namespace kestrova::ui::tools {

class AINotice;
class CaptionLookEditor;
class ChoicePicker;
class ModelStatusCard;
class ReferenceWell;
class SceneRow;
class StyleChips;
class VoiceChooser;

class AIVideoView : public ToolScaffold {
    Q_OBJECT
public:
    // `openModels` shows the AI Models page; `writerAvailable` says whether an AI writer can
    // plan (LLM::isAvailable in the window).
    AIVideoView(const ToolInfo& tool, ToolSession& session, AIVideoDraft& draft,
                VideoModelStore& store, std::function<void()> openModels,
                std::function<bool()> writerAvailable, QWidget* parent = nullptr);

    // The parts a person sees, for tests and screenshots.
    ModelStatusCard* statusCard() const { return m_statusCard; }
    QWidget* scenesCard() const { return m_scenesCard; }
    QWidget* finishCard() const { return m_finishCard; }
    QPushButton* planButton() const { return m_plan; }
    QPlainTextEdit* ideaField() const { return m_idea; }
    QLabel* characterHelp() const { return m_characterHelp; }
    QLabel* planError() const { return m_planError; }
    QLabel* summary() const { return m_summary; }
    QWidget* qualityRow() const { return m_qualityRow; }
    QWidget* musicLevelRow() const { return m_musicLevelRow; }
    QPushButton* musicButton() const { return m_musicChoose; }
    StyleChips* styleChips() const { return m_chips; }
    ChoicePicker* narrationPicker() const { return m_narration; }
    const std::vector<QPushButton*>& exampleButtons() const { return m_examples; }
    QPushButton* addSceneButton() const { return m_addScene; }
    // The rows in the order shown.
    std::vector<SceneRow*> rows() const;

private:
    QWidget* ideaCard();
    // Parts of the idea card, made in focus order.
    QWidget* exampleRow(QWidget* card);
    QLayout* characterBlock(QWidget* card);
    QLayout* lengthAndShapeRow(QWidget* card);
    QLayout* planRow(QWidget* card);
    QWidget* makeScenesCard();
    QWidget* makeFinishCard();
    void addMusicRows(OptionsCard* card);
    void update();
    void updateFinishCard();
    void updateRows();

    AIVideoDraft& m_draft;
    VideoModelStore& m_store;
    std::function<bool()> m_writerAvailable;
    std::string m_voiceLanguage;
    // What the voice chooser and the look editor were last given.
    std::pair<std::string, std::string> m_shownVoice;
    std::optional<captions::CaptionLook> m_shownLook;
    std::optional<captions::VideoAspect> m_shownAspect;
    ModelStatusCard* m_statusCard = nullptr;
    QPlainTextEdit* m_idea = nullptr;
    std::vector<QPushButton*> m_examples;
    ReferenceWell* m_well = nullptr;
    QLineEdit* m_character = nullptr;
    QLabel* m_characterHelp = nullptr;
    StyleChips* m_chips = nullptr;
    SegmentedControl* m_length = nullptr;
    ChoicePicker* m_shape = nullptr;
    ChoicePicker* m_narration = nullptr;
    QPushButton* m_plan = nullptr;
    QWidget* m_planning = nullptr;
    QLabel* m_planError = nullptr;
    AINotice* m_notice = nullptr;
    QWidget* m_scenesCard = nullptr;
    QLabel* m_summary = nullptr;
    QLineEdit* m_title = nullptr;
    QWidget* m_qualityRow = nullptr;
    SegmentedControl* m_quality = nullptr;
    QLabel* m_qualityBlurb = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    std::map<std::string, SceneRow*> m_rows;
    std::vector<std::string> m_rowOrder;
    QPushButton* m_addScene = nullptr;
    QWidget* m_finishCard = nullptr;
    QComboBox* m_voiceLanguagePicker = nullptr;
    QSlider* m_speed = nullptr;
    VoiceChooser* m_voice = nullptr;
    CaptionLookEditor* m_look = nullptr;
    QLabel* m_musicIcon = nullptr;
    ElidedLabel* m_musicName = nullptr;
    QPushButton* m_musicRemove = nullptr;
    QLabel* m_musicNone = nullptr;
    QPushButton* m_musicChoose = nullptr;
    QWidget* m_musicLevelRow = nullptr;
    QSlider* m_musicLevel = nullptr;
};

} // namespace kestrova::ui::tools
