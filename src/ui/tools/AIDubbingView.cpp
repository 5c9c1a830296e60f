/*
 * Builds the page and keeps its widgets in step with the model. Each option control writes its
 * value to the model, then update() derives from it what is enabled and visible, the run title and
 * whether a run may start. Whatever can bring or drop translated lines goes through showLines(),
 * which refills the review card and ends in update(). A translating run passes its lines back
 * through m_link, and the model decides whether to take them.
 */
#include "AIDubbingView.h"

#include "LanguagePickers.h"
#include "LineReviewCard.h"
#include "Pages.h"
#include "PhotoControls.h"
#include "VideoPageModels.h"
#include "Voices.h"

#include "core/QtStrings.h"
#include "pipelines/TranslateJob.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {

// The volume slider moves in thousandths.
int volumeTicks(double volume) {
    // Rounded rather than cut, so a product just below a whole tick, such as 289.9999, still gives
    // 290.
    return int(std::lround(volume * 1000));
}

} // namespace

AIDubbingView::AIDubbingView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_link(GuiLink<AIDubbingView>::make(this)) {
    using Options = AIDubbingModel::Options;
    m_review = new LineReviewCard(
        QStringLiteral("Check what the new voice will say"),
        QStringLiteral("Fix any line (names, places, words the AI heard wrong), then Dub Video. "
                       "Only the voice is made again."));
    addOptions(m_review);
    setLanding(m_review);

    auto* card = new OptionsCard();
    auto* content = card->content();
    m_spoken = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    content->addWidget(m_spoken);
    m_target = new TargetLanguagePicker(qstring(Options::target.label), card);
    content->addWidget(m_target);
    // The row is what update() shows and hides; m_refusal is the label inside it that receives the
    // reason.
    m_refusalRow = warningLine(m_refusal, card);
    content->addWidget(m_refusalRow);
    m_reviewSwitch =
        new QCheckBox(QStringLiteral("Let me read and fix the translation before dubbing"), card);
    content->addWidget(m_reviewSwitch);
    m_voice = new VoiceChooser(card);
    m_voice->setSample(qstring(AIDubbingModel::sample));
    content->addWidget(m_voice);
    m_keepMusic = new QCheckBox(qstring(Options::keepMusic.label), card);
    content->addWidget(m_keepMusic);

    m_volumeRow = new QWidget(card);
    auto* volumeLayout = new QHBoxLayout(m_volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    auto* volumeLabel = new QLabel(qstring(Options::originalVolume.label), m_volumeRow);
    m_volume = new QSlider(Qt::Horizontal, m_volumeRow);
    m_volume->setRange(volumeTicks(Options::originalVolume.min),
                       volumeTicks(Options::originalVolume.max));
    m_volume->setMaximumWidth(220);
    volumeLabel->setBuddy(m_volume);
    m_volumeText = new QLabel(m_volumeRow);
    m_volumeText->setFont(Theme::font(Theme::FontStyle::monospaced));
    // A fixed width keeps the slider from changing length as the text goes from "Off" to "100%".
    m_volumeText->setFixedWidth(40);
    volumeLayout->addWidget(volumeLabel);
    volumeLayout->addWidget(m_volume, 1);
    volumeLayout->addWidget(m_volumeText);
    volumeLayout->addStretch(0);
    content->addWidget(m_volumeRow);

    m_alsoTrack = new QCheckBox(qstring(Options::alsoTrack.label), card);
    content->addWidget(m_alsoTrack);
    m_trackNote = captionLabel(
        QStringLiteral("Upload it in YouTube Studio › Languages › Add language › Audio. It's the "
                       "new voice with your music, the same length as the video."),
        card);
    content->addWidget(m_trackNote);
    content->addWidget(captionLabel(
        QStringLiteral("Every line starts where the original did, spoken a little faster when a "
                       "language needs more time. Whole videos, any length. Keeping the music "
                       "needs stereo sound."),
        card));
    content->addWidget(voiceTip(card));
    addOptions(card);

    // The handlers are connected before the starting values are set, so a setter that changes a
    // widget already runs its handler and update(). All the widgets must therefore exist by this
    // point.
    connectControls();
    connectRun();

    m_spoken->setId(m_model.spoken.id);
    m_target->setCode(m_model.target);
    m_voice->setLanguage(m_model.target, m_model.voiceID);
    m_reviewSwitch->setChecked(m_model.review);
    m_keepMusic->setChecked(m_model.keepMusic);
    m_volume->setValue(volumeTicks(m_model.original));
    m_alsoTrack->setChecked(m_model.alsoTrack);
    // Brings the page to its first full state even if none of the setters above changed anything.
    showLines();
}

void AIDubbingView::connectControls() {
    connect(m_review, &LineReviewCard::startOver, this, [this] {
        // The lines leave the model first, since showLines() reads them there and the new
        // generation turns away those of a run still under way.
        m_model.dropLines();
        this->session().job().reset();
        showLines();
    });
    // Edits go straight to the model, where the next run picks them up. There is no showLines()
    // here: it would refill the card in the middle of an edit.
    connect(m_review, &LineReviewCard::linesEdited, this,
            [this](const std::vector<Cue>& edited) { m_model.lines = edited; });
    connect(m_spoken, &SpeechLanguagePicker::chosen, this, [this](const std::string& id) {
        m_model.spoken.set(id);
        update();
    });
    // setTarget() may replace the voice, so the chooser gets the language together with the voice
    // the model settled on. Choosing the current target again keeps the lines.
    connect(m_target, &TargetLanguagePicker::chosen, this, [this](const std::string& code) {
        m_model.setTarget(code);
        m_voice->setLanguage(m_model.target, m_model.voiceID);
        showLines();
    });
    connect(m_reviewSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_model.review = on;
        update();
    });
    connect(m_voice, &VoiceChooser::chosen, this, [this](const std::string& id) {
        m_model.voiceID = id;
        update();
    });
    connect(m_keepMusic, &QCheckBox::toggled, this, [this](bool on) {
        m_model.keepMusic = on;
        update();
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        // Dividing by 1000.0 keeps the fraction: 290 becomes 0.29, where an integer division would
        // give 0.
        m_model.original = value / 1000.0;
        update();
    });
    connect(m_alsoTrack, &QCheckBox::toggled, this, [this](bool on) {
        m_model.alsoTrack = on;
        update();
    });
}

void AIDubbingView::connectRun() {
    connect(this, &ToolScaffold::filesChanged, this, [this] {
        // The lines were translated from the previous first file and don't belong to the new one.
        m_model.dropLines();
        showLines();
    });
    setRunAction([this] {
        // The job holds a shared copy of the link instead of the view, because it may still be
        // running when the page is gone.
        m_model.run(this->session(), [link = m_link](std::vector<Cue> lines, unsigned startedIn) {
            // The lambda is mutable so that the lines can be moved out of its capture instead of
            // copied again.
            link->post([lines = std::move(lines), startedIn](AIDubbingView& view) mutable {
                view.m_model.adopt(std::move(lines), startedIn);
                view.showLines();
            });
        });
    });
}

AIDubbingView::~AIDubbingView() {
    // Done before any member is destroyed, while a job may still hold its own copy of the link.
    m_link->detach();
}

void AIDubbingView::showLines() {
    if (m_model.lines) {
        m_review->showLines(*m_model.lines, firstFile(session()),
                            pipelines::TranslateOptions::baseLook());
    } else {
        m_review->clear();
    }
    m_review->setVisible(m_model.reviewing());
    update();
}

// Within this class the name hides QWidget::update(): calling it sets the state of the controls
// and doesn't ask for a repaint.
void AIDubbingView::update() {
    const bool reviewing = m_model.reviewing();
    m_spoken->setEnabled(!reviewing);
    m_target->setEnabled(!reviewing);
    m_reviewSwitch->setEnabled(!reviewing);
    m_volumeRow->setVisible(!m_model.keepMusic);
    m_volumeText->setText(AIDubbingModel::volumeText(m_model.original));
    m_trackNote->setVisible(m_model.alsoTrack);
    // One value serves both the warning and canRun(), so the two judge by the same translators. A
    // missing voice also keeps the run disabled, but puts no text in the warning row.
    const Translators translators = Translators::here();
    m_target->refresh(m_model.spoken.language());
    const auto refusal = m_model.refusal(translators);
    m_refusalRow->setVisible(refusal.has_value());
    m_refusal->setText(QString::fromStdString(refusal.value_or("")));
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun(translators));
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(aiDubbing, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AIDubbingView(t, s, p);
});

} // namespace kestrova::ui::tools
