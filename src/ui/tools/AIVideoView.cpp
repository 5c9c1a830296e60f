/*
 * Builds the page's cards once in the constructor and from then on keeps them equal to the draft.
 * Data runs in a circle: a control's handler writes the user's edit to the draft, the draft's
 * changed signal runs update(), and update() copies the draft back into the controls. So that this
 * copying is not taken for a new edit, text fields and sliders are compared first, have their
 * signals blocked, or are heard only through signals that typing causes. Scene rows come and go
 * later: updateRows() adds, drops and reorders them by scene id. update() touches controls of all
 * the cards, so it may run only once the last card is made.
 */
#include "AIVideoView.h"
#include "PhotoControls.h"

#include "AudioPickers.h"
#include "CaptionLookEditor.h"
#include "LanguagePickers.h"
#include "MediaPickers.h"
#include "ModelStatusCard.h"
#include "ReferenceWell.h"
#include "SceneRow.h"
#include "ScriptVideoModels.h"
#include "StyleChips.h"
#include "Voices.h"

#include "aivideo/AIVideoJob.h"
#include "core/FileType.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "pipelines/ReelScript.h"
#include "pipelines/TextToVideoJob.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {
using VideoModel::ShotQuality;

// Sliders move in hundredths.
int videoTicks(double value) {
    // Rounds instead of cutting off: 0.29 * 100 comes out just under 29 in a double, and a plain
    // cast would put the slider at 28.
    return int(std::lround(value * 100));
}

QLabel* heading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setFont(Theme::font(Theme::FontStyle::callout, true));
    return label;
}

// A plain container, so that a group of controls, such as the spinner and its label, can be shown
// or hidden with one setVisible().
QWidget* bare(QWidget* parent) {
    auto* widget = new QWidget(parent);
    return widget;
}

// The caption frame in whole pixels, the form in which the caption look editor is given its
// aspect.
QSize frame(captions::VideoAspect aspect) {
    return captions::frameSize(aspect).toSize();
}

// The idea's text field with the rounded border and placeholder of the idea card.
QPlainTextEdit* ideaEditor(QWidget* parent) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setPlaceholderText(
        QStringLiteral("Describe your video: what happens, who's in it, the mood…"));
    editor->setAccessibleName(QStringLiteral("Your idea"));
    editor->setFont(Theme::font(Theme::FontStyle::body));
    editor->setMinimumHeight(70);
    editor->setMaximumHeight(120);
    // Tab moves on to the next control instead of putting a tab character into the idea.
    editor->setTabChangesFocus(true);
    return editor;
}

QPushButton* exampleButton(const QString& example, QWidget* parent) {
    auto* button = new QPushButton(example, parent);
    button->setFont(Theme::font(Theme::FontStyle::caption));
    button->setCursor(Qt::PointingHandCursor);
    QColor fill = Theme::secondaryText();
    fill.setAlphaF(0.12f);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; "
                                         "border-radius: 10px; padding: 4px 9px; }")
                              .arg(Theme::css(fill)));
    return button;
}

} // namespace

// The draft and the store are held by reference, so both must outlive the page. writerAvailable is
// kept and asked again at every update(), while openModels is handed on to the status card.
AIVideoView::AIVideoView(const ToolInfo& tool, ToolSession& session, AIVideoDraft& draft,
                         VideoModelStore& store, std::function<void()> openModels,
                         std::function<bool()> writerAvailable, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_draft(draft), m_store(store),
      m_writerAvailable(std::move(writerAvailable)),
      m_voiceLanguage(AIVideoModel::voiceLanguage()) {
    setRunTitle(AIVideoModel::runTitle());
    // The job is looked up when the action runs, not now. this-> is needed because the
    // constructor's own session parameter hides the accessor, and the lambda does not capture that
    // parameter.
    setRunAction([this] { m_draft.make(this->session().job()); });

    m_statusCard = new ModelStatusCard(store, true, std::move(openModels), this);
    addOptions(m_statusCard);
    auto* idea = new OptionsCard(QStringLiteral("1. Your idea"));
    idea->content()->addWidget(ideaCard());
    addOptions(idea);
    m_scenesCard = makeScenesCard();
    addOptions(m_scenesCard);
    m_finishCard = makeFinishCard();
    addOptions(m_finishCard);

    // Connected only now, as update() sets controls that the card builders above create. The store
    // is watched as well because its readiness helps decide whether Make Video may run; the direct
    // call then fills the page for the first time.
    connect(&m_draft, &AIVideoDraft::changed, this, &AIVideoView::update);
    connect(&m_store, &VideoModelStore::changed, this, &AIVideoView::update);
    update();
}

QWidget* AIVideoView::ideaCard() {
    auto* card = bare(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_idea = ideaEditor(card);
    column->addWidget(m_idea);
    // textChanged also fires when code sets the text or only the formatting changes, so the draft
    // is written only when the text really differs from its own.
    connect(m_idea, &QPlainTextEdit::textChanged, this, [this] {
        const std::string typed = m_idea->toPlainText().toStdString();
        if (typed != m_draft.idea()) {
            m_draft.setIdea(typed);
        }
    });
    column->addWidget(exampleRow(card));
    column->addLayout(characterBlock(card));

    auto* look = new QVBoxLayout();
    look->setSpacing(8);
    look->addWidget(heading(QStringLiteral("Look"), card));
    m_chips = new StyleChips(Theme::tint(this->tool().category), card);
    look->addWidget(m_chips);
    column->addLayout(look);
    connect(m_chips, &StyleChips::chosen, this,
            [this](const AIVideo::Style& style) { m_draft.setStyle(style); });

    column->addLayout(lengthAndShapeRow(card));

    m_narration = new ChoicePicker(QStringLiteral("Narration"), 260, card);
    for (size_t i = 0; i < pipelines::kScriptLanguages.size(); ++i) {
        // Each choice's tag is its index in kScriptLanguages. The handler below turns the tag back
        // into a language code, and update() selects by the same index, so the choices must keep
        // the order of that list.
        m_narration->addChoice(ReelGeneratorModel::languageLabel(pipelines::kScriptLanguages[i],
                                                                 AIWriter::usesClaude()),
                               int(i));
    }
    column->addWidget(m_narration);
    connect(m_narration, &ChoicePicker::chosen, this, [this](int index) {
        const std::string code(pipelines::kScriptLanguages[size_t(index)].code);
        // Compared before setLanguage(), after which the two would be equal. Picking the current
        // language again therefore leaves the narrator's voice as it is.
        const bool changed = code != m_draft.language();
        m_draft.setLanguage(code);
        if (changed) {
            AIVideoModel::followNarration(m_draft, code);
            // followNarration() may have stored another voice language in the settings, so the
            // cached one is read again. Nothing connected here reports a change of settings, hence
            // the explicit update().
            m_voiceLanguage = AIVideoModel::voiceLanguage();
            update();
        }
    });

    column->addLayout(planRow(card));
    m_notice = new AINotice(card);
    column->addWidget(m_notice);
    return card;
}

QWidget* AIVideoView::exampleRow(QWidget* card) {
    auto* examples = bare(card);
    auto* flow = new FlowLayout(6, examples);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* tryLabel = captionLabel(QStringLiteral("Try:"), examples);
    flow->addWidget(tryLabel);
    for (const std::string_view example : AIVideo::kExamples) {
        auto* button = exampleButton(qstring(example), examples);
        // Level with the buttons' text: the flow puts each item at the top of its line.
        tryLabel->setMinimumHeight(button->sizeHint().height());
        tryLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        flow->addWidget(button);
        m_examples.push_back(button);
        // Only the draft is written here; the text reaches the idea field through update(). The
        // lambda holds a view into kExamples and makes a string of it at each click.
        connect(button, &QPushButton::clicked, this,
                [this, example] { m_draft.setIdea(std::string(example)); });
    }
    return examples;
}

// Puts the two ways to describe the character side by side, pictures in the well and words in the
// field. The help line starts empty because its text depends on the number of pictures, which
// update() looks up.
QLayout* AIVideoView::characterBlock(QWidget* card) {
    auto* character = new QVBoxLayout();
    character->setSpacing(8);
    character->addWidget(heading(QStringLiteral("Main character (optional)"), card));
    auto* characterRow = new QHBoxLayout();
    characterRow->setSpacing(12);
    m_well = new ReferenceWell(card);
    characterRow->addWidget(m_well, 0, Qt::AlignTop);
    auto* describe = new QVBoxLayout();
    describe->setSpacing(6);
    m_character = new QLineEdit(card);
    m_character->setPlaceholderText(
        QStringLiteral("Describe them, e.g. a small orange cat in a red space suit"));
    m_character->setAccessibleName(QStringLiteral("Main character"));
    describe->addWidget(m_character);
    m_characterHelp =
        wrappingLabel(QString(), {.style = Theme::FontStyle::caption, .isSecondary = true}, card);
    describe->addWidget(m_characterHelp);
    characterRow->addLayout(describe, 1);
    character->addLayout(characterRow);
    connect(m_well, &ReferenceWell::chosen, this,
            [this](const ReferenceWell::Files& files) { m_draft.setReferences(files); });
    // textEdited fires for the user's typing only, so the setText() in update() does not come back
    // here as an edit.
    connect(m_character, &QLineEdit::textEdited, this,
            [this](const QString& typed) { m_draft.setCharacter(typed.toStdString()); });
    return character;
}

QLayout* AIVideoView::lengthAndShapeRow(QWidget* card) {
    auto* lengthRow = new QHBoxLayout();
    lengthRow->setSpacing(18);
    auto* lengthLabel = new QLabel(QStringLiteral("Length"), card);
    QStringList lengths;
    // Segments are made in the order of lengths, so a segment's index is also the position of its
    // seconds: index 1 is 30 s, both in the handler below and in update().
    for (const int seconds : AIVideoModel::lengths) {
        lengths << AIVideoModel::lengthLabel(seconds);
    }
    m_length = new SegmentedControl(lengths, card);
    m_length->setAccessibleName(QStringLiteral("Length"));
    m_length->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_shape = makePicker("Shape", pipelines::VideoChoices::aspects, 300, card);
    auto* length = new QHBoxLayout();
    length->setSpacing(8);
    length->addWidget(lengthLabel);
    length->addWidget(m_length);
    lengthRow->addLayout(length);
    lengthRow->addWidget(m_shape, 1);
    lengthRow->addStretch(0);
    connect(m_length, &SegmentedControl::currentChanged, this,
            [this](int index) { m_draft.setSeconds(AIVideoModel::lengths[size_t(index)]); });
    // The tag is the VideoAspect value as an integer, which is also what update() passes to
    // setCurrent().
    connect(m_shape, &ChoicePicker::chosen, this,
            [this](int tag) { m_draft.setAspect(captions::VideoAspect(tag)); });
    return lengthRow;
}

QLayout* AIVideoView::planRow(QWidget* card) {
    auto* planRow = new QHBoxLayout();
    planRow->setSpacing(10);
    // Has no text yet: the title depends on the state of the draft and is set by update().
    m_plan =
        new QPushButton(Icons::icon("sparkles", palette().buttonText().color()), QString(), card);
    m_plan->setMinimumHeight(34);
    m_plan->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_planning = bare(card);
    auto* planningRow = new QHBoxLayout(m_planning);
    planningRow->setContentsMargins(0, 0, 0, 0);
    planningRow->addWidget(new Spinner(16, m_planning));
    planningRow->addWidget(secondaryLabel(QStringLiteral("Planning the scenes…"), m_planning));
    m_planError = wrappingLabel(QString(), {.style = Theme::FontStyle::callout}, card);
    m_planError->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::css(QColor(0xff, 0x3b, 0x30))));
    // Top alignment keeps the button in place when a long error beside it wraps over several
    // lines.
    planRow->addWidget(m_plan, 0, Qt::AlignTop);
    planRow->addWidget(m_planning, 0, Qt::AlignVCenter);
    planRow->addWidget(m_planError, 1);
    planRow->addStretch(0);
    connect(m_plan, &QPushButton::clicked, this, [this] { m_draft.plan(); });
    return planRow;
}

// Builds the fixed parts of the card: heading, title field, quality row and add button. The column
// between the quality row and the button stays empty here; updateRows() fills it with one row for
// each scene.
QWidget* AIVideoView::makeScenesCard() {
    auto* card = new OptionsCard();
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("2. Scenes"), card);
    title->setFont(Theme::font(Theme::FontStyle::headline));
    m_summary = styledLabel(QString(), Theme::FontStyle::callout, Theme::secondaryText(), card);
    // The heading and the summary have different fonts, so they are aligned by their baselines and
    // not by their boxes.
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_summary, 0, Qt::AlignBaseline);
    card->content()->addLayout(header);

    m_title = new QLineEdit(card);
    m_title->setPlaceholderText(
        QStringLiteral("Title (shown as the hook and used for the file name)"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    card->content()->addWidget(m_title);

    m_qualityRow = bare(card);
    auto* quality = new QHBoxLayout(m_qualityRow);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->setSpacing(12);
    QStringList qualities;
    // The segments follow kShotQualities, so the index that currentChanged reports can be used
    // directly in that array.
    for (const ShotQuality each : VideoModel::kShotQualities) {
        qualities << qstring(VideoModel::qualityId(each));
    }
    m_quality = new SegmentedControl(qualities, m_qualityRow);
    m_quality->setAccessibleName(QStringLiteral("Shot quality"));
    m_qualityBlurb = wrappingLabel(
        QString(), {.style = Theme::FontStyle::caption, .isSecondary = true}, m_qualityRow);
    quality->addWidget(new QLabel(QStringLiteral("Shot quality"), m_qualityRow));
    quality->addWidget(m_quality);
    quality->addWidget(m_qualityBlurb, 1);
    card->content()->addWidget(m_qualityRow);

    m_rowsColumn = new QVBoxLayout();
    m_rowsColumn->setSpacing(10);
    card->content()->addLayout(m_rowsColumn);

    m_addScene = new QPushButton(Icons::icon("plus", palette().buttonText().color()),
                                 QStringLiteral("Add Scene"), card);
    card->content()->addWidget(m_addScene, 0, Qt::AlignLeft);

    connect(m_title, &QLineEdit::textEdited, this,
            [this](const QString& typed) { m_draft.setTitle(typed.toStdString()); });
    connect(m_quality, &SegmentedControl::currentChanged, this,
            [this](int index) { m_draft.setQuality(VideoModel::kShotQualities[size_t(index)]); });
    connect(m_addScene, &QPushButton::clicked, this, [this] { AIVideoModel::addScene(m_draft); });
    return card;
}

QWidget* AIVideoView::makeFinishCard() {
    auto* card = new OptionsCard(QStringLiteral("3. Voice, captions and music"));
    auto* voiceRow = new QHBoxLayout();
    auto* languageLabel = new QLabel(QStringLiteral("Voice language"), card);
    m_voiceLanguagePicker = voiceLanguageBox(languageLabel, 300, card);
    using Options = pipelines::AIVideoOptions;
    const QString speedName = qstring(Options::speed.label);
    auto* speedLabel = new QLabel(speedName, card);
    m_speed = new QSlider(Qt::Horizontal, card);
    // The slider counts hundredths.
    m_speed->setRange(int(std::lround(Options::speed.min * 100)),
                      int(std::lround(Options::speed.max * 100)));
    m_speed->setMaximumWidth(140);
    m_speed->setAccessibleName(speedName);
    speedLabel->setBuddy(m_speed);
    voiceRow->addWidget(languageLabel);
    voiceRow->addWidget(m_voiceLanguagePicker, 1);
    voiceRow->addSpacing(12);
    voiceRow->addWidget(speedLabel);
    voiceRow->addWidget(m_speed, 1);
    voiceRow->addStretch(0);
    card->content()->addLayout(voiceRow);

    m_voice = new VoiceChooser(card);
    card->content()->addWidget(m_voice);

    // Starts without a video and with the draft's present aspect; updateFinishCard() passes on
    // later changes of the aspect and the look.
    m_look = new CaptionLookEditor({.video = std::nullopt,
                                    .aspect = frame(m_draft.aspect()),
                                    .showEffects = true,
                                    .showPosition = true},
                                   card);
    card->content()->addWidget(m_look);

    addMusicRows(card);

    // activated fires only when the user picks an entry, so the setCurrentIndex() in
    // updateFinishCard() does not write the setting again.
    connect(m_voiceLanguagePicker, &QComboBox::activated, this, [this](int index) {
        m_voiceLanguage = m_voiceLanguagePicker->itemData(index).toString().toStdString();
        // Must be stored before update() runs: updateFinishCard() reads the voice language afresh,
        // and with the old setting it would undo this choice.
        Settings::setString(Settings::kTtsLanguage, m_voiceLanguage);
        m_voice->setLanguage(m_voiceLanguage, m_draft.voiceID());
        update();
    });
    // Undoes videoTicks(): tick 125 is a speed of 1.25.
    connect(m_speed, &QSlider::valueChanged, this,
            [this](int value) { m_draft.setSpeed(value / 100.0); });
    connect(m_voice, &VoiceChooser::chosen, this,
            [this](const std::string& id) { m_draft.setVoiceID(id); });
    connect(m_look, &CaptionLookEditor::lookChanged, this,
            [this](const captions::CaptionLook& look) { m_draft.setLook(look); });
    connect(m_musicChoose, &QPushButton::clicked, this, [this] {
        const FileLoader::Files files =
            FileLoader::choose(extensionsConformingTo(FileType::Audio), false, this);
        // With no file chosen the list is empty and the draft keeps the music it had. Otherwise
        // only the first file is used.
        if (!files.empty()) {
            m_draft.setMusic(files.front());
        }
    });
    connect(m_musicRemove, &QPushButton::clicked, this, [this] { m_draft.setMusic(std::nullopt); });
    connect(m_musicLevel, &QSlider::valueChanged, this,
            [this](int value) { m_draft.setMusicLevel(value / 100.0); });
    return card;
}

// Lays out the controls for both states at once: icon, name and Remove for chosen music, and None
// for no music. updateFinishCard() shows one set and hides the other. The level row has its own
// container so that it can vanish as a whole.
void AIVideoView::addMusicRows(OptionsCard* card) {
    auto* music = new QHBoxLayout();
    music->setSpacing(10);
    music->addWidget(new QLabel(QStringLiteral("Background music"), card));
    m_musicIcon = new QLabel(card);
    m_musicIcon->setPixmap(
        Icons::pixmap("music.note", 14, palette().windowText().color(), devicePixelRatioF()));
    m_musicName = new ElidedLabel(QString(), card);
    // Without this, a file name that looks like markup could be drawn as rich text instead of as
    // it is written.
    m_musicName->setTextFormat(Qt::PlainText);
    m_musicRemove = linkButton(QStringLiteral("Remove"), card);
    m_musicNone = secondaryLabel(QStringLiteral("None"), card);
    m_musicChoose = new QPushButton(card);
    music->addWidget(m_musicIcon);
    music->addWidget(m_musicName, 1);
    music->addWidget(m_musicRemove);
    music->addWidget(m_musicNone);
    music->addWidget(m_musicChoose);
    music->addStretch(0);
    card->content()->addLayout(music);
    m_musicLevelRow = bare(card);
    auto* level = new QHBoxLayout(m_musicLevelRow);
    level->setContentsMargins(0, 0, 0, 0);
    m_musicLevel = new QSlider(Qt::Horizontal, m_musicLevelRow);
    // In hundredths, so the slider offers music levels from 0.05 to 0.60.
    m_musicLevel->setRange(5, 60);
    m_musicLevel->setMaximumWidth(200);
    m_musicLevel->setAccessibleName(QStringLiteral("Music level"));
    level->addWidget(new QLabel(QStringLiteral("Music level"), m_musicLevelRow));
    level->addWidget(m_musicLevel, 1);
    level->addWidget(captionLabel(
        QStringLiteral("It dips automatically while the narrator speaks."), m_musicLevelRow));
    level->addStretch(0);
    card->content()->addWidget(m_musicLevelRow);
}

// Brings all the controls in line with the draft, the store and the voice setting. It runs after
// every change, even a single typed letter, so the costlier parts in updateRows() and
// updateFinishCard() first check whether anything they show is different.
void AIVideoView::update() {
    const bool ready = m_store.isReady();
    const bool hasScenes = !m_draft.scenes().empty();
    setCanRun(AIVideoModel::canMake(m_draft, ready));
    setNote(AIVideoModel::note(m_draft, ready));
    m_statusCard->setVisible(AIVideoModel::showsStatusCard(m_draft));

    // The idea card. A field keeps its cursor: only a text that differs is put back.
    if (m_idea->toPlainText().toStdString() != m_draft.idea()) {
        // Setting the text fires textChanged, which the page listens to; blocked, the draft's own
        // text does not return to it as an edit.
        const QSignalBlocker blocker(m_idea);
        m_idea->setPlainText(QString::fromStdString(m_draft.idea()));
    }
    m_well->setReferences(m_draft.references());
    // Putting back an equal text would move the cursor to the end while the user types in the
    // middle.
    if (m_character->text().toStdString() != m_draft.character()) {
        m_character->setText(QString::fromStdString(m_draft.character()));
    }
    m_characterHelp->setText(AIVideoModel::characterHelp(m_draft.references().size()));
    m_chips->setStyle(m_draft.style());
    // Turns the seconds into a segment index: 45 gives 2. A length that is not in the list gives
    // -1, not an index past the last segment.
    const auto length =
        std::find(AIVideoModel::lengths.begin(), AIVideoModel::lengths.end(), m_draft.seconds());
    m_length->setCurrent(
        length == AIVideoModel::lengths.end() ? -1 : int(length - AIVideoModel::lengths.begin()));
    m_shape->setCurrent(int(m_draft.aspect()));
    const auto& languages = pipelines::kScriptLanguages;
    const auto language = std::find_if(languages.begin(), languages.end(), [&](const auto& each) {
        return each.code == m_draft.language();
    });
    m_narration->setCurrent(int(language - languages.begin()));
    m_plan->setText(AIVideoModel::planTitle(m_draft));
    // The writer is asked again each time, so a change in its availability shows at the next
    // update().
    m_plan->setEnabled(AIVideoModel::canPlan(m_draft, m_writerAvailable()));
    m_planning->setVisible(m_draft.planning());
    m_planError->setVisible(m_draft.planError().has_value());
    m_planError->setText(QString::fromStdString(m_draft.planError().value_or("")));

    // The scenes card.
    m_scenesCard->setVisible(hasScenes);
    // The second and third cards appear together with the first scene and go with the last one.
    // Their controls are still updated while hidden, so they are right when shown.
    m_finishCard->setVisible(hasScenes);
    m_summary->setText(AIVideoModel::summary(m_draft));
    if (m_title->text().toStdString() != m_draft.title()) {
        m_title->setText(QString::fromStdString(m_draft.title()));
    }
    m_qualityRow->setVisible(AIVideo::needsModel(m_draft.scenes()));
    const auto quality = std::find(VideoModel::kShotQualities.begin(),
                                   VideoModel::kShotQualities.end(), m_draft.quality());
    m_quality->setCurrent(int(quality - VideoModel::kShotQualities.begin()));
    m_qualityBlurb->setText(qstring(VideoModel::qualityBlurb(m_draft.quality())));
    updateRows();

    updateFinishCard();
}

void AIVideoView::updateFinishCard() {
    // The finish card; the voice language is a setting other pages change too.
    m_voiceLanguage = AIVideoModel::voiceLanguage();
    // findData() gives -1 for a language the box does not list, and the box then shows no
    // selection.
    m_voiceLanguagePicker->setCurrentIndex(
        m_voiceLanguagePicker->findData(QString::fromStdString(m_voiceLanguage)));
    {
        // Unblocked, setValue() would send the rounded tick back to the draft: a speed of 1.234
        // would become 1.23 merely by being shown.
        const QSignalBlocker blocker(m_speed);
        m_speed->setValue(videoTicks(m_draft.speed()));
    }
    m_voice->setSpeed(float(m_draft.speed()));
    // Listing voices and redrawing the look are not for every keystroke of the idea.
    if (std::pair(m_voiceLanguage, m_draft.voiceID()) != m_shownVoice) {
        // Recorded before setLanguage() because that call can replace the voice and so lead back
        // into update(). The inner run then records the newer pair, and nothing here overwrites it
        // afterwards.
        m_shownVoice = {m_voiceLanguage, m_draft.voiceID()};
        // Keeps the voice valid for the language; a replaced one comes back through chosen().
        m_voice->setLanguage(m_voiceLanguage, m_draft.voiceID());
    }
    // A change of either one hands both to the editor. As above, the shown values are recorded
    // first, so an update() set off by the editor itself does not compare with old ones.
    if (m_draft.look() != m_shownLook || m_draft.aspect() != m_shownAspect) {
        m_shownLook = m_draft.look();
        m_shownAspect = m_draft.aspect();
        m_look->setAspect(frame(m_draft.aspect()));
        m_look->setLook(m_draft.look());
    }
    const bool hasMusic = m_draft.music().has_value();
    m_musicIcon->setVisible(hasMusic);
    m_musicName->setVisible(hasMusic);
    // Only the file's name is shown, without its folder.
    m_musicName->setFullText(hasMusic ? QString::fromStdString(m_draft.music()->filename().string())
                                      : QString());
    m_musicRemove->setVisible(hasMusic);
    m_musicNone->setVisible(!hasMusic);
    m_musicChoose->setText(hasMusic ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
    m_musicLevelRow->setVisible(m_draft.music().has_value());
    {
        // The slider holds its value within 5 to 60. With signals blocked, a draft level of 0.80
        // is shown at 60 but stays 0.80 in the draft until the user moves the slider.
        const QSignalBlocker blocker(m_musicLevel);
        m_musicLevel->setValue(videoTicks(m_draft.musicLevel()));
    }
}

// Matches the rows to the draft's scenes in two steps: when the list of ids differs, rows are
// dropped, made and put in order; then every row is refreshed. For example, going from A, B, C to
// A, C, D drops B, makes D and keeps the row objects of A and C. Ids must be unique, since two
// scenes with one id would share a row.
void AIVideoView::updateRows() {
    const auto& scenes = m_draft.scenes();
    std::vector<std::string> order;
    for (const auto& scene : scenes) {
        order.push_back(scene.id);
    }
    // An edit inside a scene leaves the ids as they are, so the layout is not touched and a field
    // being typed in keeps its focus.
    if (order != m_rowOrder) {
        // Rows keep their identity by scene id; a row whose scene went is let go later, as
        // its own menu may be what removed it.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                // Hidden at once because deleteLater() leaves the row alive, and a child of the
                // card, until control returns to the event loop.
                it->second->hide();
                it->second->deleteLater();
                // erase() invalidates the iterator and returns the next one, which is why only the
                // other branch steps forward.
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        for (const std::string& id : order) {
            // operator[] adds a null entry for an id it does not know, and the reference lets the
            // new row be stored in that same entry.
            SceneRow*& row = m_rows[id];
            if (!row) {
                row = new SceneRow(m_draft, id, Theme::tint(tool().category), m_scenesCard);
            }
            // Takes the row out of the layout without deleting it; for a row just made this does
            // nothing. All rows must be out before the next loop, as addWidget() appends and would
            // otherwise mix old and new positions.
            m_rowsColumn->removeWidget(row);
        }
        for (const std::string& id : order) {
            m_rowsColumn->addWidget(m_rows[id]);
            // A child made after its parent became visible stays hidden until it is shown
            // explicitly.
            m_rows[id]->show();
        }
        m_rowOrder = order;
    }
    // Runs even when the order is unchanged, because texts, media, aspect or references may
    // differ. Every scene has an entry in m_rows by now, so the lookup finds a real row and not a
    // new null one.
    for (const auto& scene : scenes) {
        m_rows[scene.id]->refresh(AIVideoModel::indexOf(m_draft, scene.id), scenes.size(),
                                  m_draft.aspect(), !m_draft.references().empty());
    }
}

// Gives the rows in the order they have on the page, which the map alone does not keep. at() is
// used because operator[] cannot be called in a const method; the ids in m_rowOrder are those
// updateRows() made rows for.
std::vector<SceneRow*> AIVideoView::rows() const {
    std::vector<SceneRow*> shown;
    for (const std::string& id : m_rowOrder) {
        shown.push_back(m_rows.at(id));
    }
    return shown;
}

} // namespace kestrova::ui::tools
