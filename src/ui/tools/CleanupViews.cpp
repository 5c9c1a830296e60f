/*
 * Builds the option cards of the three clean-up pages and keeps them in step with their models. A
 * control's signal writes the new value into m_model, and update() then pushes the model back into
 * the widgets, the run title and the run state; the two mixer switches skip that second step. Each
 * constructor creates its widgets first, connects them next and calls update() last, because
 * update() uses the widget pointers, which have no value until then. The run action reads the
 * model when it is triggered, so it uses the options of that moment.
 */
#include "CleanupViews.h"

#include "AudioPickers.h"
#include "MediaPickers.h"
#include "Pages.h"

#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {

// Keeps the order of the choices. The pages rely on this when they use a segment's index to look
// up the value in the same list.
template <typename Choices> QStringList labels(const Choices& choices) {
    QStringList list;
    for (const auto& choice : choices) {
        list << qstring(choice.label);
    }
    return list;
}

// A segmented control that keeps its own width, on a row of its own.
SegmentedControl* segments(const QStringList& titles, QWidget* card, QVBoxLayout* into) {
    auto* control = new SegmentedControl(titles, card);
    auto* row = new QHBoxLayout();
    row->addWidget(control);
    row->addStretch(1);
    into->addLayout(row);
    return control;
}

// Sliders move in thousandths of the level.
int levelTicks(double level) {
    // Rounds to the nearest tick, so a product that lands just under a whole number does not lose
    // one. A level of 0.25 becomes 250, and the slider's handler divides by 1000 to get 0.25 back.
    return int(std::lround(level * 1000));
}

} // namespace

NoiseRemoverView::NoiseRemoverView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Options = NoiseRemoverModel::Options;
    auto* card = new OptionsCard();
    auto* title = new QLabel(qstring(Options::strength.label), card);
    card->content()->addWidget(title);
    m_strengths = segments(labels(Options::strengths), card, card->content());
    m_help = captionLabel({}, card);
    m_help->setWordWrap(true);
    card->content()->addWidget(m_help);
    addOptions(card);
    connect(m_strengths, &SegmentedControl::currentChanged, this, [this](int index) {
        // The index fits this list because labels() made the segment titles from it, in the same
        // order.
        m_model.strength = NoiseRemoverModel::Options::strengths[size_t(index)].value;
        update();
    });
    // The constructor's parameter hides the session() method, hence the explicit this->. The
    // action captures only this and asks for the session when it runs.
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

// Hides QWidget::update(), here and in the other two pages: a plain update() call refreshes the
// controls from the model and does not ask for a repaint.
void NoiseRemoverView::update() {
    m_strengths->setCurrent(NoiseRemoverModel::Options::strength.indexOf(m_model.strength));
    m_help->setText(m_model.help());
    setRunTitle(m_model.runTitle());
    setCanRun(true);
    setNote(std::nullopt);
}

MusicMixerView::MusicMixerView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Options = MusicMixerModel::Options;
    auto* card = new OptionsCard(QStringLiteral("Music Mixer"));
    auto* content = card->content();
    m_modes = segments(labels(Options::modes), card, content);

    m_voiceOnly = captionLabel(
        QStringLiteral("Only the voice is kept. The picture is copied as it is."), card);
    content->addWidget(m_voiceOnly);
    m_track = new AudioFilePicker(qstring(Options::track.label), tool.id, card);
    content->addWidget(m_track);
    // Label, slider and percentage share one parent widget, so update() can show or hide the whole
    // row with a single call.
    m_levelRow = new QWidget(card);
    auto* levelRow = new QHBoxLayout(m_levelRow);
    levelRow->setContentsMargins(0, 0, 0, 0);
    m_levelLabel = new QLabel(m_levelRow);
    m_level = new QSlider(Qt::Horizontal, m_levelRow);
    m_level->setMaximumWidth(240);
    m_levelLabel->setBuddy(m_level);
    m_levelText = new QLabel(m_levelRow);
    m_levelText->setFont(Theme::font(Theme::FontStyle::monospaced));
    // A fixed width keeps the slider from shifting as the text grows from "5%" to "100%".
    m_levelText->setFixedWidth(44);
    levelRow->addWidget(m_levelLabel);
    levelRow->addWidget(m_level, 1);
    levelRow->addWidget(m_levelText);
    levelRow->addStretch(0);
    content->addWidget(m_levelRow);
    m_duckText = captionLabel(QStringLiteral("The music dips whenever someone speaks and comes "
                                             "back up in the pauses."),
                              card);
    content->addWidget(m_duckText);
    m_duck = new QCheckBox(qstring(Options::duckTrack.label), card);
    content->addWidget(m_duck);
    m_trackText = captionLabel(QStringLiteral("Use music you have the rights to. It loops if "
                                              "it's shorter than the video and fades out at the "
                                              "end."),
                               card);
    m_trackText->setWordWrap(true);
    content->addWidget(m_trackText);
    m_stems = new QCheckBox(qstring(Options::saveStems.label), card);
    content->addWidget(m_stems);
    auto* about = captionLabel(QStringLiteral("Separates the voice in the centre of a stereo mix "
                                              "from the music around it. Works best on stereo "
                                              "videos and songs; mono recordings can't be "
                                              "split."),
                               card);
    about->setWordWrap(true);
    content->addWidget(about);
    addOptions(card);

    connect(m_modes, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.mode = MusicMixerModel::Options::modes[size_t(index)].value;
        update();
    });
    connect(m_track, &AudioFilePicker::chosen, this,
            [this](const std::vector<std::filesystem::path>& files) {
                // The picker's whole list is kept, but the request takes only its first entry.
                m_model.track = files;
                update();
            });
    connect(m_level, &QSlider::valueChanged, this, [this](int value) {
        // The divisor is a double on purpose: 256 / 1000.0 gives 0.256, where integer division
        // would give 0.
        m_model.level = value / 1000.0;
        update();
    });
    // The two switches need no update(), since no title, label, visibility or run check depends on
    // them.
    connect(m_duck, &QCheckBox::toggled, this, [this](bool on) { m_model.duck = on; });
    connect(m_stems, &QCheckBox::toggled, this, [this](bool on) { m_model.stems = on; });
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

// Shows only the rows that belong to the chosen mode. Hidden controls keep their values in the
// model, so these are back when the mode is chosen again.
void MusicMixerView::update() {
    using Mode = MusicMixerModel::Mode;
    m_modes->setCurrent(MusicMixerModel::Options::mode.indexOf(m_model.mode));
    m_voiceOnly->setVisible(m_model.mode == Mode::voiceOnly);
    const bool replace = m_model.mode == Mode::replace;
    m_track->setVisible(replace);
    m_track->setFiles(m_model.track);
    const auto label = m_model.levelLabel();
    m_levelRow->setVisible(label.has_value());
    m_levelLabel->setText(label.value_or(QString()));
    {
        // Without the blocker, a narrower range would push the slider to its new limit, and
        // valueChanged would write that limit into m_model.level, losing the level held for the
        // other mode. The range goes first because setValue() clamps to the range in force: in
        // replace mode that is 50 to 1000 ticks.
        const QSignalBlocker blocker(m_level);
        m_level->setRange(levelTicks(m_model.minLevel()), levelTicks(m_model.maxLevel()));
        m_level->setValue(levelTicks(m_model.effectiveLevel()));
    }
    m_levelText->setText(m_model.levelText());
    // This text explains the duck mode, while the m_duck checkbox below is a separate option shown
    // in replace mode.
    m_duckText->setVisible(m_model.mode == Mode::duck);
    m_duck->setVisible(replace);
    m_duck->setChecked(m_model.duck);
    m_trackText->setVisible(replace);
    m_stems->setChecked(m_model.stems);
    setRunTitle(m_model.runTitle());
    // Replace mode stays blocked until a track is chosen; the picker's handler calls update(),
    // which then lifts the block.
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

VocalRemoverView::VocalRemoverView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Options = VocalRemoverModel::Options;
    auto* card = new OptionsCard();
    m_instrumental = new QCheckBox(qstring(Options::instrumental.label), card);
    m_vocals = new QCheckBox(qstring(Options::vocals.label), card);
    card->content()->addWidget(m_instrumental);
    card->content()->addWidget(m_vocals);
    m_format = makePicker("Format", AudioFormats::withoutRingtone, 320, card);
    card->content()->addWidget(m_format);
    auto* about = captionLabel(QStringLiteral("Works on stereo songs where the singer is mixed in "
                                              "the centre, which is most pop, rock and Bollywood "
                                              "tracks."),
                               card);
    about->setWordWrap(true);
    card->content()->addWidget(about);
    addOptions(card);
    connect(m_instrumental, &QCheckBox::toggled, this, [this](bool on) {
        m_model.instrumental = on;
        update();
    });
    connect(m_vocals, &QCheckBox::toggled, this, [this](bool on) {
        m_model.vocals = on;
        update();
    });
    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        // The tag is the format's enum value as an int, the same conversion update() uses to mark
        // the current choice.
        m_model.format = AudioFormat(tag);
        update();
    });
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

void VocalRemoverView::update() {
    // When this changes the box, toggled fires and calls update() again from inside this call. The
    // nested call finds the box already matching the model, and setChecked() emits nothing for an
    // unchanged state, so the recursion ends. The model must therefore be written before update()
    // is called, as the handlers do.
    m_instrumental->setChecked(m_model.instrumental);
    m_vocals->setChecked(m_model.vocals);
    m_format->setCurrent(int(m_model.format));
    setRunTitle(QStringLiteral("Separate"));
    // Clearing both boxes makes canRun() false; ticking either one restores it if the format is
    // usable.
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

// The explicit return type makes the factory yield a plain QWidget*, not the view's own type.
KESTROVA_TOOL_PAGE(noiseRemover, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new NoiseRemoverView(t, s, p);
});
KESTROVA_TOOL_PAGE(removeMusic, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new MusicMixerView(t, s, p);
});
KESTROVA_TOOL_PAGE(vocalRemover, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new VocalRemoverView(t, s, p);
});

} // namespace kestrova::ui::tools
