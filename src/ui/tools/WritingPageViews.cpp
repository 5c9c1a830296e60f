/*
 * Builds the pages of both writing tools from one template. The picker's choice goes into the
 * model, and the run action reads the model only when it is called, so a change of language needs
 * no refresh.
 */
#include "WritingPageViews.h"

#include "LanguagePickers.h"
#include "Pages.h"

#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QLabel>

#include <QVBoxLayout>

namespace kestrova::ui::tools {

template <typename Model>
WritingPageView<Model>::WritingPageView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    m_language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    // Set before the connection below, so the starting language isn't written back to the model.
    m_language->setId(m_model.language.id);
    card->content()->addWidget(m_language);
    card->content()->addWidget(wrappingLabel(
        Model::note(), {.style = Theme::FontStyle::callout, .isBold = false, .isSecondary = true},
        card));
    card->content()->addWidget(new AINotice(card));
    addOptions(card);
    connect(m_language, &SpeechLanguagePicker::chosen, this,
            [this](const std::string& id) { m_model.language.set(id); });
    setRunTitle(Model::runTitle());
    setCanRun(Model::canRun());
    // The model's note already stands in the card, so the scaffold's own note stays empty.
    setNote(std::nullopt);
    setRunAction([this] { m_model.run(this->session()); });
}

// The constructor is defined in this source file, so other files can link only the instances named
// here; another model needs its own line.
template class WritingPageView<TitlesChaptersModel>;
template class WritingPageView<LectureNotesModel>;

KESTROVA_TOOL_PAGE(titlesChapters, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new WritingPageView<TitlesChaptersModel>(t, s, p);
});
KESTROVA_TOOL_PAGE(lectureNotes, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new WritingPageView<LectureNotesModel>(t, s, p);
});

} // namespace kestrova::ui::tools
