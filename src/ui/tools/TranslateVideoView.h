#pragma once
// The page of the Video Translator: the speech of a video as subtitles in up to six languages,
// read and fixed one language at a time before they are saved (or saved at once).

#include "TranslateVideoModel.h"

#include "core/GuiLink.h"
#include "ui/kit/ToolScaffold.h"

#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class CaptionLookEditor;
class LineReviewCard;
class SpeechLanguagePicker;

class TranslateVideoView : public ToolScaffold {
    Q_OBJECT
public:
    TranslateVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~TranslateVideoView() override;
    const TranslateVideoModel& model() const { return m_model; }
    // Shows a drafting run's result for review.
    void review(pipelines::TranslationDrafts result);

private:
    void connectControls();
    void connectRun();
    void update();
    // The editor card again, for new drafts or another language.
    void showDrafts();
    void showTargets();
    void fillMenu();
    // Labels and on/off states from the model and the writer setting.
    void syncMenu();

    TranslateVideoModel m_model;
    LineReviewCard* m_review;
    QWidget* m_languages = nullptr; // the "Language" row, with two drafts or more
    SpeechLanguagePicker* m_spoken;
    QCheckBox* m_reviewSwitch;
    QHBoxLayout* m_badges;
    QMenu* m_menu;
    QCheckBox* m_dual;
    QCheckBox* m_burn;
    QWidget* m_burnBlock;
    QLabel* m_classicNote;
    CaptionLookEditor* m_lookEditor = nullptr;
    QLabel* m_blurb;
    QWidget* m_refusalRow;
    QLabel* m_refusal;
    std::shared_ptr<GuiLink<TranslateVideoView>> m_link;
};

} // namespace kestrova::ui::tools
