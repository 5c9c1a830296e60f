/*
 * Lays out three cards, for speech, review and look, around one AutoSubtitlesModel. Control
 * handlers store choices in the model, and update() then derives titles, visibility and the run
 * button from the model and the session's first file. Recognised lines arrive through the model's
 * changed() signal and are loaded into the review editor, whose edits go straight back into the
 * model's cues for the save run. Changing the files or starting over drops the lines and returns
 * the page to its first state.
 */
#include "AutoSubtitlesView.h"

#include "CaptionLookEditor.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace kestrova::ui::tools {

namespace {

// The title of a card whose title changes with the page's state.
QLabel* cardTitle(OptionsCard* card) {
    auto* title = new QLabel(card);
    title->setFont(Theme::font(Theme::FontStyle::headline));
    card->content()->addWidget(title);
    return title;
}

} // namespace

AutoSubtitlesView::AutoSubtitlesView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Options = AutoSubtitlesModel::Options;

    auto* speech = new OptionsCard();
    m_speechTitle = cardTitle(speech);
    auto* languageRow = new QHBoxLayout();
    m_language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), speech);
    languageRow->addWidget(m_language, 1);
    m_startOver = linkButton(QStringLiteral("Start over"), speech);
    languageRow->addWidget(m_startOver);
    speech->content()->addLayout(languageRow);
    m_hinglish = new QCheckBox(qstring(Options::hinglish.label), speech);
    speech->content()->addWidget(m_hinglish);
    m_review =
        new QCheckBox(QStringLiteral("Let me check and fix the words before saving"), speech);
    speech->content()->addWidget(m_review);
    addOptions(speech);

    m_reviewCard = new OptionsCard(m_model.reviewTitle());
    m_cues = new CueReviewEditor(m_reviewCard);
    m_reviewCard->content()->addWidget(m_cues);
    addOptions(m_reviewCard);
    setLanding(m_reviewCard);

    // Must come before the connections below, since it creates m_burn, m_look, m_hook and the file
    // boxes; it also places this card after the review card.
    makeLooksCard();

    connect(m_language, &SpeechLanguagePicker::chosen, this, [this](const std::string& id) {
        m_model.setLanguage(id);
        // The Hinglish box depends on the language: choosing "hi" shows it and choosing "en" hides
        // it.
        update();
    });
    connect(m_startOver, &QPushButton::clicked, this,
            [this] { m_model.startOver(this->session()); });
    // No update() here, because no title, visibility or run state on the page depends on this
    // switch.
    connect(m_hinglish, &QCheckBox::toggled, this, [this](bool on) { m_model.hinglish = on; });
    connect(m_review, &QCheckBox::toggled, this, [this](bool on) {
        m_model.review = on;
        update();
    });
    connect(m_burn, &QCheckBox::toggled, this, [this](bool on) {
        m_model.burn = on;
        update();
    });
    connect(m_look, &CaptionLookEditor::lookChanged, this,
            [this](const captions::CaptionLook& look) {
                m_model.look = look;
                // The review editor has its own copy of the look, so each change must go to it as
                // well as to the model.
                m_cues->setLook(look);
                update();
            });
    connect(m_hook, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.hook = text.toStdString(); });
    // Edits are stored without emitting the model's changed(), so the editor is not reloaded with
    // its own lines while someone is working in it.
    connect(m_cues, &CueReviewEditor::cuesChanged, this,
            [this](const std::vector<Cue>& cues) { m_model.cues = cues; });
    connect(&m_model, &AutoSubtitlesModel::changed, this, [this] {
        // New lines arrived or the old ones went: the editor shows them afresh.
        if (m_model.cues) {
            m_cues->setCues(*m_model.cues);
        }
        update();
    });
    connect(this, &ToolScaffold::filesChanged, this, [this] { m_model.filesChanged(); });
    connect(&session, &ToolSession::changed, this, &AutoSubtitlesView::update);
    setRunAction([this] { m_model.run(this->session()); });

    m_language->setId(m_model.language);
    // The connections already exist, so this and the next two calls may fire their handlers; each
    // handler merely stores the value just read from the same model field.
    m_hinglish->setChecked(m_model.hinglish);
    m_review->setChecked(m_model.review);
    m_burn->setChecked(m_model.burn);
    m_look->setLook(m_model.look);
    m_cues->setLook(m_model.look);
    for (const auto& [file, box] : m_files) {
        // Blocked so that ticking the boxes does not run setFile() and update() for each one; the
        // single update() below covers them all.
        const QSignalBlocker blocker(box);
        box->setChecked(m_model.files.contains(file));
    }
    update();
}

void AutoSubtitlesView::makeLooksCard() {
    using Options = AutoSubtitlesModel::Options;
    auto* looks = new OptionsCard();
    m_lookTitle = cardTitle(looks);
    m_burn = new QCheckBox(qstring(Options::burn.label), looks);
    looks->content()->addWidget(m_burn);
    m_look = new CaptionLookEditor(
        {.video = video(), .aspect = std::nullopt, .showEffects = true, .showPosition = true},
        looks);
    looks->content()->addWidget(m_look);
    m_hook = new QLineEdit(looks);
    m_hook->setPlaceholderText(QStringLiteral("Hook title (leave empty and AI writes one)"));
    m_hook->setMaximumWidth(420);
    m_hook->setAccessibleName(QStringLiteral("Hook title"));
    looks->content()->addWidget(m_hook);
    auto* filesRow = new QHBoxLayout();
    filesRow->setSpacing(16);
    filesRow->addWidget(new QLabel(QStringLiteral("Also save"), looks));
    for (const auto& choice : Options::fileChoices) {
        auto* box = new QCheckBox(qstring(choice.label), looks);
        filesRow->addWidget(box);
        m_files.emplace_back(choice.value, box);
        // The value is copied into the lambda, which outlives the loop. update() is needed because
        // the files affect whether a run is possible: with burning off, unticking the last box
        // makes canRun() false.
        connect(box, &QCheckBox::toggled, this, [this, file = choice.value](bool on) {
            m_model.setFile(file, on);
            update();
        });
    }
    filesRow->addStretch(1);
    looks->content()->addLayout(filesRow);
    looks->content()->addWidget(
        captionLabel(QStringLiteral("No watermark, no length limit, nothing uploaded. SRT and VTT "
                                    "work in YouTube, Premiere, Final Cut, DaVinci Resolve and "
                                    "VLC."),
                     looks));
    addOptions(looks);
}

std::optional<std::filesystem::path> AutoSubtitlesView::video() const {
    if (session().files().empty()) {
        return std::nullopt;
    }
    // The same entry that the model's run() takes, so the previews show the video that will be
    // processed even when the session holds several.
    return session().files().front();
}

// Reads the model and the session but writes to neither, so it can be called after any change and
// repeated freely. It runs for model and session signals as well as from the control handlers.
void AutoSubtitlesView::update() {
    const bool reviewing = m_model.isReviewing();
    m_speechTitle->setText(m_model.speechTitle());
    m_speechTitle->setVisible(reviewing);
    m_lookTitle->setText(m_model.lookTitle());
    m_lookTitle->setVisible(reviewing);
    // The lines under review were recognised with this language and Hinglish setting, so both stay
    // locked until "Start over" or a change of files drops the lines.
    m_language->setEnabled(!reviewing);
    m_startOver->setVisible(reviewing);
    m_hinglish->setVisible(m_model.showsHinglish());
    m_hinglish->setEnabled(!reviewing);
    m_review->setVisible(!reviewing);
    m_reviewCard->setVisible(reviewing);
    if (reviewing) {
        m_cues->setVideo(video(), m_model.duration);
    } else {
        // The review card is hidden now, and playback begun in it would otherwise go on with no
        // visible control to stop it.
        m_cues->player().pause();
    }
    m_look->setVideo(video());
    m_look->setVisible(m_model.burn);
    // Shown only when captions are burned and the look has a hook title; hiding the field leaves
    // the typed text in the model.
    m_hook->setVisible(m_model.burn && m_model.look.hookTitle);
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(autoSubtitles, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AutoSubtitlesView(t, s, p);
});

} // namespace kestrova::ui::tools
