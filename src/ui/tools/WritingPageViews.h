#pragma once
// The pages of the two tools that write documents about a recording: Titles & Chapters and
// Lecture Notes. Each asks for the spoken language once a file is chosen, says what it
// writes and who writes it, and works on the first file.

#include "WritingPageModels.h"

#include "ui/kit/ToolScaffold.h"

namespace kestrova::ui::tools {

class SpeechLanguagePicker;

// `Model` is TitlesChaptersModel or LectureNotesModel.
template <typename Model> class WritingPageView : public ToolScaffold {
public:
    WritingPageView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    const Model& model() const { return m_model; }

private:
    Model m_model;
    SpeechLanguagePicker* m_language;
};

} // namespace kestrova::ui::tools
