/*
 * Builds the transcribe page and switches it between choosing options and checking the words. The
 * model's `lines` decide which state is shown, and update() applies it to the widgets. Lines found
 * by a check run come from the job's thread through m_link, are accepted or refused by takeLines,
 * and reach the editor through showLines. Edits made there are written back to the model, so the
 * next run saves the corrected words.
 */
#include "TranscribeView.h"

#include "CueReviewEditor.h"
#include "LanguagePickers.h"
#include "Pages.h"
#include "PhotoControls.h"

#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova::ui::tools {

TranscribeView::TranscribeView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_link(GuiLink<TranscribeView>::make(this)) {
    using Model = TranscribeModel;

    m_reviewCard = new OptionsCard(qstring(Model::reviewTitle));
    m_editor = new CueReviewEditor(m_reviewCard);
    captions::CaptionLook look;
    look.style = captions::CaptionStyle::Classic;
    m_editor->setLook(look);
    m_reviewCard->content()->addWidget(m_editor);
    auto* startOver = linkButton(QStringLiteral("Start over"), m_reviewCard);
    auto* startOverRow = new QHBoxLayout();
    startOverRow->addWidget(startOver);
    startOverRow->addStretch(1);
    m_reviewCard->content()->addLayout(startOverRow);
    addOptions(m_reviewCard);
    setLanding(m_reviewCard);

    auto* card = new OptionsCard();
    m_language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    card->content()->addWidget(m_language);
    m_review = new QCheckBox(qstring(Model::reviewLabel), card);
    card->content()->addWidget(m_review);
    auto* saveAs = new QLabel(QStringLiteral("Save as"), card);
    QFont heading = Theme::font(Theme::FontStyle::callout);
    heading.setWeight(QFont::Medium);
    saveAs->setFont(heading);
    card->content()->addWidget(saveAs);
    for (const TranscriptFormat format : TranscriptFormats::allCases) {
        auto* box = new QCheckBox(qstring(TranscriptFormats::rawValue(format)), card);
        card->content()->addWidget(box);
        m_formats[format] = box;
        // `format` is captured by value, so each box keeps switching its own format after the loop
        // has ended.
        connect(box, &QCheckBox::toggled, this, [this, format](bool on) {
            m_model.setFormat(format, on);
            update();
        });
    }
    auto* note = captionLabel(qstring(Model::note), card);
    note->setWordWrap(true);
    card->content()->addWidget(note);
    addOptions(card);

    connect(m_language, &SpeechLanguagePicker::chosen, this,
            [this](const std::string& id) { m_model.setLanguage(id); });
    connect(m_review, &QCheckBox::toggled, this, [this](bool on) {
        m_model.review = on;
        update();
    });
    // Each edit replaces the model's lines as a whole. The video is set again because an edit can
    // move the end of the last line, from which the duration is taken.
    connect(m_editor, &CueReviewEditor::cuesChanged, this, [this](const std::vector<Cue>& cues) {
        m_model.lines = cues;
        m_editor->setVideo(this->session().files().empty()
                               ? std::nullopt
                               : std::optional(this->session().files().front()),
                           m_model.reviewDuration());
    });
    connect(startOver, &QPushButton::clicked, this, [this] {
        m_model.startOver(this->session());
        update();
    });
    connectRun();

    m_language->setId(m_model.language);
    m_review->setChecked(m_model.review);
    // Ticking a box runs its slot, which inserts a format the set already holds, so loading leaves
    // the model's formats unchanged.
    for (const auto& [format, box] : m_formats) {
        box->setChecked(m_model.formats.contains(format));
    }
    // Unchanged boxes emit nothing, so the first refresh can't be left to the slots.
    update();
}

void TranscribeView::connectRun() {
    // Lines belong to the file they were heard in, so a change of files ends the review.
    connect(this, &ToolScaffold::filesChanged, this, [this] {
        m_model.filesChanged();
        update();
    });
    connect(&session(), &ToolSession::changed, this, &TranscribeView::update);
    setRunAction([this] {
        // Stops the review playback before the job starts.
        m_editor->player().pause();
        m_model.run(
            this->session(), [link = m_link](std::filesystem::path file, std::vector<Cue> lines) {
                // This runs on the job's thread, where the widgets must not be touched, so the
                // result is posted to the view. The callback holds its own shared pointer to the
                // link and no pointer to the view.
                link->post([file = std::move(file),
                            lines = std::move(lines)](TranscribeView& view) mutable {
                    // Checked against the files present on arrival, because they may have changed
                    // while the job was listening. Refused lines are dropped and the page stays as
                    // it is.
                    if (view.m_model.takeLines(file, std::move(lines), view.session().files())) {
                        view.showLines();
                    }
                });
            });
    });
}

TranscribeView::~TranscribeView() {
    // A job still running can hold the link after the view is gone, so the link is cut off here,
    // before the members are destroyed.
    m_link->detach();
}

// Loads the accepted lines and their video into the editor, then lets update() reveal the review
// card. Call it after takeLines has stored the lines.
void TranscribeView::showLines() {
    m_editor->setCues(m_model.lines.value_or(std::vector<Cue>{}));
    const auto& files = session().files();
    m_editor->setVideo(files.empty() ? std::nullopt : std::optional(files.front()),
                       m_model.reviewDuration());
    update();
}

void TranscribeView::update() {
    const bool reviewing = m_model.isReviewing();
    // The player sits in the card about to be hidden, and would otherwise go on playing out of
    // sight.
    if (!reviewing) {
        m_editor->player().pause();
    }
    m_reviewCard->setVisible(reviewing);
    // The lines under review were already heard in the chosen language, so these two choices are
    // locked until the review ends. The format boxes stay usable because the save still depends on
    // them.
    m_language->setEnabled(!reviewing);
    m_review->setEnabled(!reviewing);
    setRunTitle(m_model.runTitle());
    // At least one format must be ticked, even for the check step that saves nothing yet.
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(transcribe, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TranscribeView(t, s, p);
});

} // namespace kestrova::ui::tools
