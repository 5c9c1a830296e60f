/*
 * Runs the shorts page through its two stages: settings first, then, if wanted, a list of found
 * moments to play, tick and title. The find job delivers its list through m_link to takeMoments(),
 * which stores it in the model and builds one row per moment. These rows write straight into the
 * stored list, so replacing or dropping the list and rebuilding the rows belong together. Changing
 * the files or starting over drops the list, and update() derives the card's visibility, the run
 * title and the enabled states from what is left.
 */
#include "ShortsMakerView.h"

#include "CaptionLookEditor.h"
#include "LanguagePickers.h"
#include "Pages.h"
#include "PhotoControls.h"
#include "VideoPageModels.h"
#include "VideoPreview.h"

#include "core/QtStrings.h"
#include "language/LLM.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

namespace {

// One moment: its switch, its play button, and its times, words and hook title.
QWidget* momentRow(MomentChoice& moment, VideoPreview& player, const std::function<void()>& edited,
                   QWidget* parent) {
    // The handlers below keep a reference to the moment, so the row must be deleted when the list
    // holding it is replaced or cleared.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* include = new QCheckBox(row);
    include->setChecked(moment.include);
    include->setAccessibleName(QStringLiteral("Make this moment a short"));
    layout->addWidget(include, 0, Qt::AlignTop);
    auto* play = new QToolButton(row);
    const int iconSize = QFontMetrics(Theme::font(Theme::FontStyle::title3)).height();
    play->setIcon(Icons::icon("play.circle.fill", Theme::accent()));
    play->setIconSize({iconSize, iconSize});
    play->setAutoRaise(true);
    play->setToolTip(QStringLiteral("Play this moment"));
    play->setAccessibleName(QStringLiteral("Play this moment"));
    layout->addWidget(play, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    QFont timeFont = Theme::font(Theme::FontStyle::caption);
    timeFont.setWeight(QFont::DemiBold);
    auto* time = new QLabel(ShortsMakerModel::timeLine(moment.clip.range), row);
    time->setFont(timeFont);
    column->addWidget(time);
    auto* words = styledLabel(QString::fromStdString(moment.clip.text), Theme::FontStyle::callout,
                              Theme::secondaryText(), row);
    words->setWordWrap(true);
    // Shows at most three lines of the words; longer text is cut off, which keeps the rows short.
    words->setMaximumHeight(QFontMetrics(words->font()).lineSpacing() * 3);
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(words);
    auto* hook = new QLineEdit(QString::fromStdString(moment.hook), row);
    hook->setPlaceholderText(QStringLiteral("Hook title on screen (optional)"));
    column->addWidget(hook);
    layout->addLayout(column, 1);

    // Copied into the play handler, which therefore doesn't depend on the list.
    const SecondsRange range = moment.clip.range;
    // Ticking changes the run title's count and whether a run is possible, so the page is told
    // through edited().
    QObject::connect(include, &QCheckBox::toggled, row, [&moment, edited](bool on) {
        moment.include = on;
        edited();
    });
    QObject::connect(play, &QToolButton::clicked, row,
                     [&player, range] { player.play(range.lower, range.upper); });
    // Hook text changes neither the run title nor whether a run is possible, so edited() isn't
    // called. The request reads it from the moment later.
    QObject::connect(hook, &QLineEdit::textChanged, row,
                     [&moment](const QString& text) { moment.hook = text.toStdString(); });
    return row;
}

// The segmented control of the shorts' lengths, in a row of its own.
SegmentedControl* addLengthPicker(QVBoxLayout& content, QWidget* card) {
    QStringList lengthTitles;
    // The segments follow the order of lengths, so a segment's index can be used directly to look
    // up its seconds.
    for (const int seconds : ShortsMakerModel::lengths) {
        lengthTitles << QString::number(seconds) + QStringLiteral(" s");
    }
    auto* lengths = new SegmentedControl(lengthTitles, card);
    lengths->setMaximumWidth(340);
    auto* lengthRow = new QHBoxLayout();
    lengthRow->addWidget(lengths);
    lengthRow->addStretch(1);
    content.addLayout(lengthRow);
    return lengths;
}

} // namespace

ShortsMakerView::ShortsMakerView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_player(new VideoPreview(this)),
      m_link(GuiLink<ShortsMakerView>::make(this)) {
    using Options = ShortsMakerModel::Options;

    auto* startOver = addMomentsCard();

    // The settings.
    auto* card = new OptionsCard();
    auto* content = card->content();
    auto* language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    content->addWidget(language);
    auto* countRow = new QHBoxLayout();
    // The spin box shows the number a stepper's label would.
    auto* countLabel = new QLabel(qstring(Options::count.label) + QStringLiteral(":"), card);
    auto* count = new QSpinBox(card);
    // The range comes before the value, because setValue() clamps to whatever range is in force.
    count->setRange(int(Options::count.min), int(Options::count.max));
    count->setValue(m_model.count);
    count->setAccessibleName(qstring(Options::count.label));
    countLabel->setBuddy(count);
    countRow->addWidget(countLabel);
    countRow->addWidget(count);
    countRow->addStretch(1);
    content->addLayout(countRow);
    content->addWidget(new QLabel(qstring(Options::length.label), card));
    auto* lengths = addLengthPicker(*content, card);
    auto* follow = new QCheckBox(qstring(Options::follow.label), card);
    content->addWidget(follow);
    m_hooks = new QCheckBox(qstring(Options::aiHooks.label), card);
    content->addWidget(m_hooks);
    auto* metadata = new QCheckBox(qstring(Options::metadata.label), card);
    content->addWidget(metadata);
    m_choose = new QCheckBox(QStringLiteral("Let me see and choose the moments first"), card);
    content->addWidget(m_choose);
    m_notice = new AINotice(card);
    content->addWidget(m_notice);
    addOptions(card);

    auto* lookEditor = addCaptionsCard();

    // The controls get the model's values before the connections below are made, so this setup
    // doesn't run the handlers.
    language->setId(m_model.language);
    // A length of 45 selects index 2. A length that is not offered gives 5, one past the last
    // segment, which setCurrent() ignores, leaving the first segment checked.
    lengths->setCurrent(int(std::ranges::find(ShortsMakerModel::lengths, int(m_model.length)) -
                            ShortsMakerModel::lengths.begin()));
    follow->setChecked(m_model.follow);
    m_hooks->setChecked(m_model.hooks);
    metadata->setChecked(m_model.metadata);
    m_choose->setChecked(m_model.choose);

    connect(language, &SpeechLanguagePicker::chosen, this,
            [this](const std::string& id) { m_model.setLanguage(id); });
    // The count appears in the run title while no moments are listed. With a list, the title and
    // the request go by the ticks, and the new count matters only for the next search.
    connect(count, &QSpinBox::valueChanged, this, [this](int value) {
        m_model.count = value;
        update();
    });
    connect(lengths, &SegmentedControl::currentChanged, this,
            [this](int index) { m_model.length = ShortsMakerModel::lengths[size_t(index)]; });
    connect(lookEditor, &CaptionLookEditor::lookChanged, this,
            [this](const captions::CaptionLook& look) { m_model.look = look; });
    connect(follow, &QCheckBox::toggled, this, [this](bool on) { m_model.follow = on; });
    connect(m_hooks, &QCheckBox::toggled, this, [this](bool on) { m_model.hooks = on; });
    connect(metadata, &QCheckBox::toggled, this, [this](bool on) { m_model.metadata = on; });
    // Switches the run title between finding moments and making shorts, hence the update().
    connect(m_choose, &QCheckBox::toggled, this, [this](bool on) {
        m_model.choose = on;
        update();
    });
    connect(startOver, &QPushButton::clicked, this, [this] {
        // Dropping the list brings the page back to its first stage: with choose still on, the
        // next run searches again.
        dropMoments();
        this->session().job().reset();
    });
    connectRun();
    showMoments();
    update();
}

QPushButton* ShortsMakerView::addMomentsCard() {
    // The moments under review.
    auto* momentsCard = new OptionsCard(QStringLiteral("Choose the moments"));
    m_momentsCard = momentsCard;
    m_playerView = new PlayerView(momentsCard);
    m_playerView->setFixedHeight(240);
    m_playerView->setPlayer(m_player->player());
    momentsCard->content()->addWidget(m_playerView);
    // This layout stays for the life of the card; showMoments() swaps the single box of rows
    // inside it.
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(0);
    momentsCard->content()->addLayout(m_rows);
    auto* startOver = linkButton(QStringLiteral("Start over"), momentsCard);
    auto* startRow = new QHBoxLayout();
    startRow->addWidget(startOver);
    startRow->addStretch(1);
    momentsCard->content()->addLayout(startRow);
    addOptions(momentsCard);
    return startOver;
}

CaptionLookEditor* ShortsMakerView::addCaptionsCard() {
    auto* captionsCard = new OptionsCard(QStringLiteral("Captions"));
    auto* lookEditor = new CaptionLookEditor(
        {.video = std::nullopt, .aspect = QSize(9, 16), .showEffects = true, .showPosition = true},
        captionsCard);
    lookEditor->setLook(m_model.look);
    captionsCard->content()->addWidget(lookEditor);
    captionsCard->content()->addWidget(
        captionLabel(QStringLiteral("Vertical 1080×1920 MP4s from the whole video, every Short, "
                                    "no tag or watermark."),
                     captionsCard));
    addOptions(captionsCard);
    return lookEditor;
}

void ShortsMakerView::connectRun() {
    // The moments are time ranges in the old file and mean nothing in another one.
    connect(this, &ToolScaffold::filesChanged, this, &ShortsMakerView::dropMoments);
    connect(&session(), &ToolSession::changed, this, &ShortsMakerView::update);
    setRunAction([this] {
        // With a list present this run makes the shorts, so the preview stops first.
        if (m_model.moments) {
            m_player->stop();
        }
        // The callback runs on the job's thread, so it must not touch the page itself. It posts
        // the list through its own copy of the link, and takeMoments() gets it from there.
        m_model.run(this->session(), LLM::isAvailable(),
                    [link = m_link](std::vector<MomentChoice> moments) {
                        link->post([moments = std::move(moments)](ShortsMakerView& page) mutable {
                            page.takeMoments(std::move(moments));
                        });
                    });
    });
}

ShortsMakerView::~ShortsMakerView() {
    // The find callback holds a copy of the link and may still have it when the page is gone, so
    // the page takes itself off the link here.
    m_link->detach();
}

void ShortsMakerView::takeMoments(std::vector<MomentChoice> moments) {
    // From this assignment on, the old rows refer to moments that no longer exist, so
    // showMoments() has to follow before anything can use them.
    m_model.moments = std::move(moments);
    showMoments();
    update();
}

void ShortsMakerView::dropMoments() {
    // Playback ends before the card with the player is hidden.
    m_player->stop();
    m_model.moments.reset();
    showMoments();
    update();
}

// Must not be called from a row's own signal, since it would delete the sender while it is still
// emitting. That is why ticking a moment leads to update(), which leaves the rows alone.
void ShortsMakerView::showMoments() {
    // The rows point into the list: they are built again whenever it is replaced.
    delete m_rowsBox;
    m_rowsBox = nullptr;
    if (!m_model.moments) {
        return;
    }
    m_rowsBox = new QWidget(m_momentsCard);
    auto* rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // By reference, because the rows keep the address of the element in the model; a copy would
    // lose every tick and hook typed.
    for (MomentChoice& moment : *m_model.moments) {
        rows->addWidget(momentRow(
            moment, *m_player, [this] { update(); }, m_rowsBox));
    }
    m_rows->addWidget(m_rowsBox);
}

void ShortsMakerView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    // update() loads the video only while the page is visible, so a list that arrived while it was
    // hidden gets its preview here. The writer's availability is asked again too.
    update();
}

void ShortsMakerView::hideEvent(QHideEvent* event) {
    // Without this a moment could go on playing while another page is shown.
    m_player->stop();
    ToolScaffold::hideEvent(event);
}

void ShortsMakerView::update() {
    // A list without a file has nothing to play or cut, so the card needs both.
    const bool choosing = m_model.moments.has_value() && !session().files().empty();
    m_momentsCard->setVisible(choosing);
    if (choosing && isVisible()) {
        m_player->load(firstFile(session()));
    }
    m_hooks->setEnabled(LLM::isAvailable());
    // Locked while a list is present, because run() then makes the ticked moments whatever this
    // box says. Starting over unlocks it.
    m_choose->setEnabled(!m_model.moments);
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(shortsMaker, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new ShortsMakerView(t, s, p);
});

} // namespace kestrova::ui::tools
