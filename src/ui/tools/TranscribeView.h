#pragma once
// The page of the Transcribe tool: one recording's speech saved as text and subtitle files,
// with an optional check of the recognised lines in the cue review editor before saving.

#include "TranscribeModel.h"

#include "core/GuiLink.h"
#include "ui/kit/ToolScaffold.h"

#include <map>
#include <memory>

class QCheckBox;

namespace kestrova::ui::tools {

class CueReviewEditor;
class SpeechLanguagePicker;

class TranscribeView : public ToolScaffold {
    Q_OBJECT
public:
    TranscribeView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~TranscribeView() override;
    const TranscribeModel& model() const { return m_model; }
    CueReviewEditor* reviewEditor() const { return m_editor; }

private:
    void connectRun();
    void update();
    void showLines();

    TranscribeModel m_model;
    OptionsCard* m_reviewCard;
    CueReviewEditor* m_editor;
    SpeechLanguagePicker* m_language;
    QCheckBox* m_review;
    std::map<TranscriptFormat, QCheckBox*> m_formats;
    std::shared_ptr<GuiLink<TranscribeView>> m_link;
};

} // namespace kestrova::ui::tools
