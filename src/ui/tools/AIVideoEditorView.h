#pragma once
// The page of the AI video editor: a talk's long pauses, fillers and retakes (and what the
// person asks to remove or what must go to fit a length) found as cuts, reviewed cut by cut
// with a preview that skips the switched-on ones, then made into the edited video, with
// captions when asked.

#include "AIVideoEditorModel.h"

#include "core/GuiLink.h"
#include "ui/kit/ToolScaffold.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestrova::ui {
class PlayerView;
class SegmentedControl;
} // namespace kestrova::ui

namespace kestrova::ui::tools {

class AINotice;
class EditPlanView;
class EditPreview;
class SpeechLanguagePicker;

class AIVideoEditorView : public ToolScaffold {
    Q_OBJECT
public:
    AIVideoEditorView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~AIVideoEditorView() override;

    const AIVideoEditorModel& model() const { return m_model; }
    EditPlanView& planView() const { return *m_planView; }
    EditPreview& preview() const { return *m_preview; }
    // The plan found, as the find step hands it over.
    void takePlan(pipelines::EditPlan plan);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The option cards, top to bottom.
    QWidget* makeWhatCard();
    QWidget* makeCheckCard();
    QWidget* makeCaptionsCard();
    void dropPlan();
    void update();

    AIVideoEditorModel m_model;
    EditPreview* m_preview;
    QLabel* m_whatTitle;
    QLineEdit* m_instruction;
    AINotice* m_notice;
    QPushButton* m_again;
    QWidget* m_checkCard;
    QWidget* m_playerRow;
    PlayerView* m_player;
    EditPlanView* m_planView;
    QWidget* m_captionsCard;
    QCheckBox* m_addCaptions;
    QWidget* m_styleRow;
    QComboBox* m_style;
    std::shared_ptr<GuiLink<AIVideoEditorView>> m_link;
};

} // namespace kestrova::ui::tools
