/*
 * Builds the translator page and keeps its widgets in step with the model. Control handlers write
 * to the model and then call update(), which derives titles, visibility and whether a run is
 * allowed. showDrafts() and showTargets() rebuild the parts that depend on the drafts and the
 * target list, and both end in update(). Drafting results come from the job's thread and are
 * posted through the shared link before they touch the model or a widget.
 */
#include "TranslateVideoView.h"

#include "CaptionLookEditor.h"
#include "CueReviewEditor.h"
#include "LanguagePickers.h"
#include "LineReviewCard.h"
#include "Pages.h"
#include "PhotoControls.h"
#include "VideoPageModels.h"

#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

TranslateVideoView::TranslateVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_link(GuiLink<TranslateVideoView>::make(this)) {
    m_review = new LineReviewCard(QStringLiteral("Check the translations"));
    addOptions(m_review);
    setLanding(m_review);

    auto* card = new OptionsCard();
    auto* content = card->content();
    m_spoken = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    content->addWidget(m_spoken);
    m_reviewSwitch =
        new QCheckBox(QStringLiteral("Let me read and fix the translations before saving"), card);
    content->addWidget(m_reviewSwitch);

    auto* targetRow = new QHBoxLayout();
    targetRow->setSpacing(8);
    targetRow->addWidget(new QLabel(QStringLiteral("Subtitles in"), card));
    m_badges = new QHBoxLayout();
    m_badges->setSpacing(6);
    targetRow->addLayout(m_badges);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), card);
    choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(choose);
    choose->setMenu(m_menu);
    targetRow->addWidget(choose);
    // This number is plain text. The limit itself is Options::maxTargets, enforced in setTarget(),
    // so a change to one needs the other.
    targetRow->addWidget(captionLabel(QStringLiteral("up to 6 at once"), card));
    targetRow->addStretch(1);
    content->addLayout(targetRow);

    m_dual = new QCheckBox(
        QStringLiteral("Two languages on screen: the original line above the translation"), card);
    content->addWidget(m_dual);
    m_burn = new QCheckBox(card);
    content->addWidget(m_burn);
    m_burnBlock = new QWidget(card);
    auto* burnLayout = new QVBoxLayout(m_burnBlock);
    burnLayout->setContentsMargins(0, 0, 0, 0);
    m_classicNote = captionLabel(
        QStringLiteral("Two-language captions use whole lines (the Classic style)."), m_burnBlock);
    burnLayout->addWidget(m_classicNote);
    content->addWidget(m_burnBlock);
    m_blurb = captionLabel(
        QStringLiteral("Whole videos, any length, translated on this computer by the offline "
                       "translator (or by Claude, if it's your AI writer in Settings). You get "
                       "SRT and VTT for every language."),
        card);
    content->addWidget(m_blurb);
    // m_refusal is the label inside this row; update() sets its text and shows the row only when
    // there is a refusal.
    m_refusalRow = warningLine(m_refusal, card);
    content->addWidget(m_refusalRow);
    addOptions(card);

    // The menu is filled before showTargets() runs, because syncMenu() works on the actions
    // already in it. The handlers are connected before the initial values are set, so a switch
    // that changes here runs update() at once; the widgets update() touches must therefore exist
    // by now.
    fillMenu();
    connect(m_menu, &QMenu::aboutToShow, this, &TranslateVideoView::syncMenu);
    connectControls();
    connectRun();

    m_spoken->setId(m_model.spoken.id);
    m_reviewSwitch->setChecked(m_model.review);
    m_dual->setChecked(m_model.dual);
    m_burn->setChecked(m_model.burn);
    showTargets();
    showDrafts();
}

void TranslateVideoView::connectControls() {
    connect(m_review, &LineReviewCard::startOver, this, [this] {
        // Dropping the drafts first raises the generation, so a drafting result still on its way
        // is refused by adopt() and can't reopen the review.
        m_model.dropDrafts();
        this->session().job().reset();
        showDrafts();
    });
    // Edits go to the model alone. Calling showDrafts() here would load the lines into the editor
    // again during each edit.
    connect(m_review, &LineReviewCard::linesEdited, this,
            [this](const std::vector<Cue>& edited) { m_model.editLines(edited); });
    connect(m_spoken, &SpeechLanguagePicker::chosen, this, [this](const std::string& id) {
        m_model.spoken.set(id);
        update();
    });
    connect(m_reviewSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_model.review = on;
        update();
    });
    connect(m_dual, &QCheckBox::toggled, this, [this](bool on) {
        m_model.dual = on;
        update();
    });
    connect(m_burn, &QCheckBox::toggled, this, [this](bool on) {
        m_model.burn = on;
        update();
    });
}

void TranslateVideoView::connectRun() {
    connect(this, &ToolScaffold::filesChanged, this, [this] {
        // The drafts belong to the previous file, so they go before the page is shown again for
        // the new one.
        m_model.dropDrafts();
        if (m_lookEditor != nullptr) {
            m_lookEditor->setVideo(firstFile(this->session()));
        }
        showDrafts();
    });
    setRunAction([this] {
        // The callback runs on the job's thread, so it only posts. It holds its own share of the
        // link and never the view itself. The posted lambda is mutable so that the drafts can be
        // moved out of it; in a const lambda the same std::move would copy them.
        m_model.run(this->session(), [link = m_link](pipelines::TranslationDrafts result,
                                                     unsigned startedIn) {
            link->post([result = std::move(result), startedIn](TranslateVideoView& view) mutable {
                view.m_model.adopt(std::move(result), startedIn);
                view.showDrafts();
            });
        });
    });
}

TranslateVideoView::~TranslateVideoView() {
    // A running job can still hold the link after the page is gone. Detaching cuts its way back to
    // this view.
    m_link->detach();
}

void TranslateVideoView::review(pipelines::TranslationDrafts result) {
    // Passing the current generation makes the age check succeed, so only an empty result is
    // ignored.
    m_model.adopt(std::move(result), m_model.generation);
    showDrafts();
}

void TranslateVideoView::fillMenu() {
    for (const auto& target : pipelines::translatorTargets()) {
        auto* action = m_menu->addAction(qstring(target.name));
        action->setCheckable(true);
        action->setData(qstring(target.code));
        connect(action, &QAction::toggled, this, [this, code = target.code](bool on) {
            // Read before setTarget(), which may drop the drafts. If a review was open,
            // showDrafts() has to run to clear the card; otherwise the update() inside
            // showTargets() is enough.
            const bool reviewing = m_model.reviewing();
            m_model.setTarget(code, on);
            showTargets();
            if (reviewing) {
                showDrafts();
            }
        });
    }
}

// Matches action i with target i, which holds because fillMenu() adds one action for each target
// in list order. Text and check marks are both overwritten from the model, so a target the model
// turned down loses the mark the click gave it.
void TranslateVideoView::syncMenu() {
    const auto& targets = pipelines::translatorTargets();
    const Translators translators = Translators::here();
    const SpeechLanguage spoken = m_model.spoken.language();
    const auto actions = m_menu->actions();
    for (qsizetype i = 0; i < actions.size() && size_t(i) < targets.size(); ++i) {
        const auto& target = targets[size_t(i)];
        // Without the blocker, setChecked() would fire toggled and come back through setTarget(),
        // which would append an already chosen code a second time and drop the drafts.
        const QSignalBlocker blocker(actions[i]);
        // The writer or the spoken language may have changed since the menu was last shown.
        actions[i]->setText(qstring(translators.label(spoken, target.code, target.name)));
        // A seventh target stays off.
        actions[i]->setChecked(m_model.isChosen(target.code));
    }
}

void TranslateVideoView::showTargets() {
    // takeAt() hands over the layout item, and deleting the item doesn't delete its widget, so
    // both are deleted here.
    while (QLayoutItem* item = m_badges->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor tint = Theme::tint(tool().category);
    for (const std::string& code : m_model.targets) {
        m_badges->addWidget(new Badge(qstring(pipelines::targetName(code)), tint));
    }
    syncMenu();
    update();
}

void TranslateVideoView::showDrafts() {
    if (m_languages != nullptr) {
        // Also asked from the language picker's own signal: gone once it has returned.
        m_languages->hide();
        m_languages->deleteLater();
        m_languages = nullptr;
    }
    const auto& drafts = m_model.drafts;
    if (drafts.size() >= 2) {
        QStringList names;
        for (const auto& draft : drafts) {
            names << qstring(pipelines::targetName(draft.target));
        }
        m_languages = new QWidget(m_review);
        auto* row = new QHBoxLayout(m_languages);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Language"), m_languages));
        auto* picker = new SegmentedControl(names, m_languages);
        // Set before the signal is connected, so choosing the initial segment doesn't set off
        // another rebuild.
        picker->setCurrent(int(m_model.editing));
        row->addWidget(picker);
        row->addStretch(1);
        m_review->top()->addWidget(m_languages);
        connect(picker, &SegmentedControl::currentChanged, this, [this](int index) {
            // A real change rebuilds the whole row and the lines through showDrafts(), which is
            // why the old row is deleted later and not at once: this handler is still running
            // inside its picker.
            if (size_t(index) != m_model.editing) {
                m_model.editing = size_t(index);
                showDrafts();
            }
        });
    }
    // The index can be out of range after a reset. If the third draft was open (editing 2) and the
    // drafts were dropped, 2 < 0 fails and the card is cleared.
    if (m_model.editing < drafts.size()) {
        m_review->showLines(drafts[m_model.editing].lines, firstFile(session()), m_model.look);
    } else {
        m_review->clear();
    }
    m_review->setVisible(m_model.reviewing());
    update();
}

void TranslateVideoView::update() {
    // During review a run saves the drafts whatever this switch says, so it is locked until the
    // review ends.
    m_reviewSwitch->setEnabled(!m_model.reviewing());
    m_burn->setText(m_model.burnLabel());
    m_burnBlock->setVisible(m_model.burn);
    if (m_model.burn && m_lookEditor == nullptr) {
        // Made on first use: it reads a frame of the video.
        m_lookEditor = new CaptionLookEditor({.video = firstFile(session()),
                                              .aspect = std::nullopt,
                                              .showEffects = false,
                                              .showPosition = true},
                                             m_burnBlock);
        // The look is set before the signal is connected, so the starting value isn't reported
        // back as a change. The editor is then kept; turning burning off only hides the block
        // around it.
        m_lookEditor->setLook(m_model.look);
        m_burnBlock->layout()->addWidget(m_lookEditor);
        connect(m_lookEditor, &CaptionLookEditor::lookChanged, this,
                [this](const captions::CaptionLook& look) {
                    m_model.look = look;
                    // The review card may have no editor yet. When it has one, the new look is
                    // passed on so that its preview follows.
                    if (CueReviewEditor* editor = m_review->editor()) {
                        editor->setLook(look);
                    }
                });
    }
    m_classicNote->setVisible(m_model.dual);
    const Translators translators = Translators::here();
    const auto refusal = m_model.refusal(translators);
    // The blurb and the refusal take turns: one of the two is visible.
    m_blurb->setVisible(!refusal);
    m_refusalRow->setVisible(refusal.has_value());
    m_refusal->setText(qstring(refusal.value_or("")));
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun(translators));
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(translateVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TranslateVideoView(t, s, p);
});

} // namespace kestrova::ui::tools
