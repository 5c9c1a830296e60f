/*
 * Builds the three option cards around one model and keeps their visibility in step with it. The
 * run button first searches for cuts; the plan comes back from the job's thread through the link,
 * takePlan() stores it, and the check and caption cards appear. The plan list and the preview both
 * work from that stored plan, and each switch change leads back to update(). New files or "Find
 * cuts again" drop the plan, which returns the page to the search step.
 */
#include "AIVideoEditorView.h"

#include "EditPlanView.h"
#include "EditPreview.h"
#include "LanguagePickers.h"
#include "Pages.h"
#include "PhotoControls.h"
#include "VideoPageModels.h"

#include "core/QtStrings.h"
#include "language/LLM.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

namespace {

// A label over a segmented control at most `maxWidth` wide.
SegmentedControl* labelledSegments(const QString& label, const QStringList& titles, int maxWidth,
                                   QWidget* card, QVBoxLayout* into) {
    into->addWidget(new QLabel(label, card));
    auto* control = new SegmentedControl(titles, card);
    control->setMaximumWidth(maxWidth);
    // The stretch takes the width left over once the control reaches its maximum, which keeps the
    // control at the left edge.
    auto* row = new QHBoxLayout();
    row->addWidget(control);
    row->addStretch(1);
    into->addLayout(row);
    return control;
}

} // namespace

// The preview is made before the cards because makeCheckCard() asks it for its player. The closing
// update() touches widgets from all three cards, so it can only run once they are all built.
AIVideoEditorView::AIVideoEditorView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_preview(new EditPreview(this)),
      m_link(GuiLink<AIVideoEditorView>::make(this)) {
    addOptions(makeWhatCard());
    addOptions(makeCheckCard());
    addOptions(makeCaptionsCard());

    connect(this, &ToolScaffold::filesChanged, this, &AIVideoEditorView::dropPlan);
    connect(&session, &ToolSession::changed, this, &AIVideoEditorView::update);
    // The same button serves both runs; m_model.run() picks by whether a plan is present. Playback
    // stops first when the edited video is about to be made.
    setRunAction([this] {
        if (m_model.plan) {
            m_preview->stop();
        }
        // This callback is called on the job's thread, so it must not touch the page itself. It
        // holds its own share of the link, which keeps the link object alive even if the page goes
        // before the job ends.
        m_model.run(this->session(), [link = m_link](pipelines::EditPlan plan) {
            // The inner lambda is mutable so that the captured plan can be moved on to the page;
            // otherwise it would be const and copied.
            link->post([plan = std::move(plan)](AIVideoEditorView& page) mutable {
                page.takePlan(std::move(plan));
            });
        });
    });
    update();
}

// 1. What to cut.
QWidget* AIVideoEditorView::makeWhatCard() {
    using Model = AIVideoEditorModel;
    auto* whatCard = new OptionsCard();
    auto* what = whatCard->content();
    m_whatTitle = new QLabel(QStringLiteral("1. What to cut"), whatCard);
    m_whatTitle->setFont(Theme::font(Theme::FontStyle::headline));
    what->addWidget(m_whatTitle);
    QStringList pauseTitles;
    for (const auto& choice : Model::pauses) {
        pauseTitles << qstring(choice.label);
    }
    auto* pauses =
        labelledSegments(qstring(Model::Options::pause.label), pauseTitles, 520, whatCard, what);
    auto* fillers = new QCheckBox(qstring(Model::Options::fillers.label), whatCard);
    what->addWidget(fillers);
    auto* retakes = new QCheckBox(qstring(Model::Options::retakes.label), whatCard);
    what->addWidget(retakes);
    auto* language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), whatCard);
    what->addWidget(language);
    QStringList targetTitles;
    for (const int seconds : Model::targets) {
        targetTitles << Model::targetLabel(seconds);
    }
    auto* targets =
        labelledSegments(QStringLiteral("Make it shorter"), targetTitles, 420, whatCard, what);
    m_instruction = new QLineEdit(whatCard);
    m_instruction->setPlaceholderText(
        QStringLiteral("Or type what to cut, e.g. “the part about pricing”"));
    m_instruction->setMaximumWidth(520);
    what->addWidget(m_instruction);
    m_notice = new AINotice(whatCard);
    what->addWidget(m_notice);
    m_again = linkButton(QStringLiteral("Find cuts again"), whatCard);
    auto* againRow = new QHBoxLayout();
    againRow->addWidget(m_again);
    againRow->addStretch(1);
    what->addLayout(againRow);

    // The model's choices are shown before the controls are heard.
    pauses->setCurrent(int(std::ranges::find(Model::pauses, m_model.pause, &Choice<double>::value) -
                           Model::pauses.begin()));
    fillers->setChecked(m_model.fillers);
    retakes->setChecked(m_model.retakes);
    language->setId(m_model.language);
    // The titles were added in the order of Model::pauses, so a control index is also an index
    // into that array: index 1 stands for 0.7 s. The targets below follow the same rule, where
    // index 2 gives 30 s. Reordering an array is fine, but titles and array must stay in the same
    // order.
    connect(pauses, &SegmentedControl::currentChanged, this,
            [this](int index) { m_model.pause = Model::pauses[size_t(index)].value; });
    connect(fillers, &QCheckBox::toggled, this, [this](bool on) { m_model.fillers = on; });
    connect(retakes, &QCheckBox::toggled, this, [this](bool on) { m_model.retakes = on; });
    connect(language, &SpeechLanguagePicker::chosen, this,
            [this](const std::string& id) { m_model.setLanguage(id); });
    connect(targets, &SegmentedControl::currentChanged, this,
            [this](int index) { m_model.target = Model::targets[size_t(index)]; });
    connect(m_instruction, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.instruction = text.toStdString(); });
    // Clears the plan and the last job's state but leaves the pause, filler, retake, length and
    // instruction choices, so the next search starts from what was last set.
    connect(m_again, &QPushButton::clicked, this, [this] {
        dropPlan();
        this->session().job().reset();
    });
    return whatCard;
}

// 2. Check the cuts.
QWidget* AIVideoEditorView::makeCheckCard() {
    auto* checkCard = new OptionsCard(QStringLiteral("2. Check the cuts"));
    m_checkCard = checkCard;
    m_player = new PlayerView(checkCard);
    m_player->setFixedHeight(260);
    m_player->setPlayer(m_preview->player());
    checkCard->content()->addWidget(m_player);
    m_playerRow = new QWidget(checkCard);
    auto* playRow = new QHBoxLayout(m_playerRow);
    playRow->setContentsMargins(0, 0, 0, 0);
    const QColor buttonText = palette().buttonText().color();
    auto* play = new QPushButton(Icons::icon("play.fill", buttonText),
                                 QStringLiteral("Play the Edit"), m_playerRow);
    auto* stop =
        new QPushButton(Icons::icon("stop.fill", buttonText), QStringLiteral("Stop"), m_playerRow);
    playRow->addWidget(play);
    playRow->addWidget(stop);
    playRow->addWidget(
        captionLabel(QStringLiteral("Plays the video with the ticked cuts skipped."), m_playerRow),
        1);
    checkCard->content()->addWidget(m_playerRow);
    m_planView = new EditPlanView(checkCard);
    checkCard->content()->addWidget(m_planView);

    // The plan is read at the click, so switches changed since it was found count in what is
    // played.
    connect(play, &QPushButton::clicked, this, [this] {
        if (m_model.plan) {
            m_preview->play(*m_model.plan);
        }
    });
    connect(stop, &QPushButton::clicked, m_preview, &EditPreview::stop);
    // Switching cuts can change whether the run is allowed, as one with every cut off is refused,
    // so each edit goes through update().
    connect(m_planView, &EditPlanView::edited, this, &AIVideoEditorView::update);
    return checkCard;
}

// 3. Captions.
QWidget* AIVideoEditorView::makeCaptionsCard() {
    auto* captionsCard = new OptionsCard(QStringLiteral("3. Captions"));
    m_captionsCard = captionsCard;
    m_addCaptions = new QCheckBox(QStringLiteral("Add captions to the edited video"), captionsCard);
    captionsCard->content()->addWidget(m_addCaptions);
    // pickerRow() has to come first: it fills in m_style, which the loop below uses.
    m_styleRow = pickerRow(QStringLiteral("Style"), 280, m_style, captionsCard);
    for (const captions::CaptionStyle style : captions::allStyles()) {
        m_style->addItem(QString::fromStdString(captions::label(style)), int(style));
    }
    captionsCard->content()->addWidget(m_styleRow);
    // The style is looked up by the value stored with each item, so the order of the list doesn't
    // matter.
    m_style->setCurrentIndex(m_style->findData(int(m_model.captionStyle)));

    connect(m_addCaptions, &QCheckBox::toggled, this, [this](bool on) {
        m_model.addCaptions = on;
        update();
    });
    // QComboBox::activated is sent only when the person picks an item, not when the code sets the
    // index.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        m_model.captionStyle = captions::CaptionStyle(m_style->itemData(index).toInt());
    });
    return captionsCard;
}

// A running job may still hold the link and post a plan, so the page is taken off it before its
// members are destroyed.
AIVideoEditorView::~AIVideoEditorView() {
    m_link->detach();
}

// The plan is stored first because the list is given a pointer to the copy inside the model. That
// pointer holds only while the model keeps a plan, so whatever clears the plan must also tell the
// list.
void AIVideoEditorView::takePlan(pipelines::EditPlan plan) {
    m_model.plan = std::move(plan);
    m_planView->setPlan(&*m_model.plan);
    update();
}

// Ends the review: playback stops before its plan goes, and the list gets a null pointer before
// update() refreshes it, as its old pointer ended with the reset.
void AIVideoEditorView::dropPlan() {
    m_preview->stop();
    m_model.plan.reset();
    m_planView->setPlan(nullptr);
    update();
}

void AIVideoEditorView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    update();
}

// Stops playback when the page leaves the screen, so that it doesn't go on unseen. The plan stays,
// and the review continues when the page is shown again.
void AIVideoEditorView::hideEvent(QHideEvent* event) {
    m_preview->stop();
    ToolScaffold::hideEvent(event);
}

// This hides QWidget::update(), so a plain update() in this class sets the state of the controls
// instead of scheduling a repaint. It derives everything from the model, the session and the
// writer's availability, which is why it can be called after any change and in any order.
void AIVideoEditorView::update() {
    const bool reviewing = m_model.plan.has_value();
    const bool writer = LLM::isAvailable();
    const bool hasFile = !session().files().empty();
    m_whatTitle->setVisible(reviewing);
    m_instruction->setEnabled(writer);
    m_notice->setVisible(!writer);
    m_again->setVisible(reviewing);
    m_checkCard->setVisible(reviewing);
    m_captionsCard->setVisible(reviewing);
    m_player->setVisible(reviewing && hasFile);
    m_playerRow->setVisible(reviewing && hasFile);
    // A plan can arrive while the page is hidden. Loading the video then waits for showEvent(),
    // which calls update() again.
    if (reviewing && hasFile && isVisible()) {
        m_preview->load(firstFile(session()));
    }
    m_styleRow->setVisible(m_model.addCaptions);
    m_planView->refresh();
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(aiVideoEditor, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AIVideoEditorView(t, s, p);
});

} // namespace kestrova::ui::tools
