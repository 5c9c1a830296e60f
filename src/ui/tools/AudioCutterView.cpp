/*
 * Connects the cutter model, the audio preview and the widgets. The preview loads the session's
 * first file and reports its duration, which resets the model's selection. Edits from the
 * timeline, the time fields and the options go into the model, and update() then writes the model
 * and the preview's state back to the widgets. Loading waits until the page is visible, and hiding
 * the page stops playback.
 */
#include "AudioCutterView.h"

#include "AudioPickers.h"
#include "Pages.h"

#include "core/QtStrings.h"
#include "pipelines/AudioQuality.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/RangeTimeline.h"
#include "ui/kit/Theme.h"
#include "ui/kit/TimeField.h"
#include "ui/kit/WaveformShape.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

// The waveform over the text-background colour, inset 6 px top and bottom.
QWidget* waveformBackground(WaveformShape* shape) {
    auto* background = new QWidget();
    // A plain child widget is transparent by default; without this the base colour would not be
    // painted.
    background->setAutoFillBackground(true);
    background->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(shape);
    return background;
}

} // namespace

AudioCutterView::AudioCutterView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    // Creates the timeline, time fields and state widgets that update() uses, so it has to run
    // before the first update().
    card->content()->addWidget(makeSoundArea(card));

    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::separator())));
    card->content()->addWidget(divider);

    auto* fades = new QHBoxLayout();
    fades->setSpacing(20);
    using Options = AudioCutterModel::Options;
    m_fadeIn = new QCheckBox(qstring(Options::fadeIn.label), card);
    m_fadeOut = new QCheckBox(qstring(Options::fadeOut.label), card);
    fades->addWidget(m_fadeIn);
    fades->addWidget(m_fadeOut);
    fades->addStretch(1);
    card->content()->addLayout(fades);

    auto* formats = new QHBoxLayout();
    formats->setSpacing(20);
    // The page's formats are all six, the ringtone included; "same" is the agent's only.
    m_format = makePicker(Options::format.label, AudioFormats::choices, 320, card);
    m_bitrate = makePicker(Options::bitrate.label, pipelines::qualities, 320, card);
    formats->addWidget(m_format, 1);
    formats->addWidget(m_bitrate, 1);
    formats->addStretch(0);
    card->content()->addLayout(formats);
    m_ringtoneHint = captionLabel({}, card);
    card->content()->addWidget(m_ringtoneHint);
    addOptions(card);

    // Unlike the pickers' chosen(), toggled also fires when code changes the box. The loop ends
    // because update() then sets the value the box already has, which emits nothing.
    connect(m_fadeIn, &QCheckBox::toggled, this, [this](bool on) {
        m_model.fadeIn = on;
        update();
    });
    connect(m_fadeOut, &QCheckBox::toggled, this, [this](bool on) {
        m_model.fadeOut = on;
        update();
    });
    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        // Goes through setFormat() and not the field, so that picking the ringtone format also
        // shortens a long selection.
        m_model.setFormat(AudioFormat(tag));
        update();
    });
    connect(m_bitrate, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.kbps = tag;
        update();
    });
    // A reported duration discards the old selection, as its times belonged to the previous sound.
    connect(&m_preview, &AudioPreview::durationChanged, this, [this](double seconds) {
        m_model.setDuration(seconds);
        update();
    });
    connect(&m_preview, &AudioPreview::changed, this, &AudioCutterView::update);
    connect(&session, &ToolSession::changed, this, [this] {
        // A hidden page leaves the new file unread; showEvent() loads it when the page appears.
        if (isVisible()) {
            loadFirstFile();
        }
        update();
    });
    setRunAction([this] {
        // With an empty list the click does nothing at all. Otherwise the preview is silenced
        // before the cut starts.
        if (this->session().files().empty()) {
            return;
        }
        m_preview.stop();
        m_model.run(this->session());
    });
    // No duration is known yet, so this first pass leaves the timeline hidden and fills in the
    // options, title and run state.
    update();
}

// Stacks three widgets in one area: the ready timeline, the error and the reading indicator.
// update() shows exactly one of them, chosen by the duration and the preview's error.
QWidget* AudioCutterView::makeSoundArea(QWidget* parent) {
    m_sound = new QWidget(parent);
    auto* area = new QVBoxLayout(m_sound);
    area->setContentsMargins(0, 0, 0, 0);

    m_ready = new QWidget(m_sound);
    auto* ready = new QVBoxLayout(m_ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(10);
    m_timeline = new RangeTimeline(m_ready);
    m_timeline->setFixedHeight(96 + 2 * RangeTimeline::kOverhang);
    const QColor tint = Theme::tint(tool().category);
    m_timeline->setTint(tint);
    m_waveform = new WaveformShape();
    m_waveform->setColor(tint);
    // The timeline gets the wrapper as its background, while m_waveform is kept so update() can
    // give it new peaks.
    m_timeline->setBackground(waveformBackground(m_waveform));
    ready->addWidget(m_timeline);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(14);
    using Options = AudioCutterModel::Options;
    m_start = new TimeField(qstring(Options::start.label), m_ready);
    m_end = new TimeField(qstring(Options::end.label), m_ready);
    const QColor text = palette().color(QPalette::ButtonText);
    auto* play = new QPushButton(Icons::icon("play.fill", text), QStringLiteral("Play"), m_ready);
    auto* stop = new QPushButton(Icons::icon("stop.fill", text), QStringLiteral("Stop"), m_ready);
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* widget : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(play),
                            static_cast<QWidget*>(stop), static_cast<QWidget*>(m_end)}) {
        widget->setFont(Theme::font(Theme::FontStyle::callout));
    }
    controls->addWidget(m_start);
    controls->addStretch(1);
    controls->addWidget(play);
    controls->addWidget(stop);
    controls->addStretch(1);
    controls->addWidget(m_end);
    ready->addLayout(controls);
    area->addWidget(m_ready);

    makeFailedState();
    area->addWidget(m_failed);

    makeReadingState();
    area->addWidget(m_reading);

    // The grips and the fields share the model's setters, so both obey the same bounds. In a 10 s
    // sound with the end at 6, a start dragged to 8 becomes 5.9, and update() shows that value in
    // the timeline and the field alike.
    connect(m_timeline, &RangeTimeline::startEdited, this, [this](double seconds) {
        m_model.setStart(seconds);
        update();
    });
    connect(m_timeline, &RangeTimeline::endEdited, this, [this](double seconds) {
        m_model.setEnd(seconds);
        update();
    });
    connect(m_start, &TimeField::valueEdited, this, [this](double seconds) {
        m_model.setStart(seconds);
        update();
    });
    connect(m_end, &TimeField::valueEdited, this, [this](double seconds) {
        m_model.setEnd(seconds);
        update();
    });
    connect(play, &QPushButton::clicked, this,
            [this] { m_preview.play(m_model.start, m_model.end); });
    connect(stop, &QPushButton::clicked, this, [this] { m_preview.stop(); });
    return m_sound;
}

void AudioCutterView::makeFailedState() {
    m_failed = new QWidget(m_sound);
    auto* failed = new QHBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(m_failed);
    icon->setPixmap(
        Icons::pixmap("exclamationmark.triangle.fill", 16, Theme::warning(), devicePixelRatioF()));
    m_error = new QLabel(m_failed);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::warning())));
    // Top alignment keeps the icon beside the first line when a long message wraps.
    failed->addWidget(icon, 0, Qt::AlignTop);
    failed->addWidget(m_error, 1);
}

void AudioCutterView::makeReadingState() {
    m_reading = new QWidget(m_sound);
    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_reading);
    // An equal minimum and maximum of 0 turn the bar into a busy indicator, as the reading
    // progress is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 8);
    reading->addWidget(spinner);
    reading->addWidget(captionLabel(QStringLiteral("Reading waveform…"), m_reading), 1);
}

void AudioCutterView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    // Catches up with changes made to the file list while the page was hidden.
    loadFirstFile();
}

void AudioCutterView::hideEvent(QHideEvent* event) {
    // Without this the sound would go on playing after the person has left the page.
    m_preview.stop();
    ToolScaffold::hideEvent(event);
}

void AudioCutterView::loadFirstFile() {
    const auto& files = session().files();
    // An empty list passes nullopt, so the preview is told that there is no file. The explicit
    // optional gives both branches of the conditional one type.
    m_preview.load(files.empty() ? std::nullopt
                                 : std::optional<std::filesystem::path>(files.front()));
}

// Brings all widgets in line with the model and the preview. It may run often, for example as the
// playhead moves, so it has to be harmless when nothing has changed.
void AudioCutterView::update() {
    const auto& error = m_preview.error();
    m_ready->setVisible(m_model.duration > 0);
    // An error counts only while there is no duration; once a sound has been read, the timeline
    // stays in view.
    m_failed->setVisible(m_model.duration <= 0 && error);
    m_reading->setVisible(m_model.duration <= 0 && !error);
    // While no sound is read, these widgets are hidden and keep their old values.
    if (m_model.duration > 0) {
        m_timeline->setDuration(m_model.duration);
        m_timeline->setMaxLength(m_model.maxLength());
        m_timeline->setRange(m_model.start, m_model.end);
        const double time = m_preview.time();
        // A negative preview time means there is no playhead to draw.
        m_timeline->setPlayhead(time >= 0 ? std::optional<double>(time) : std::nullopt);
        m_waveform->setPeaks(m_preview.peaks());
        const auto startBounds = m_model.startBounds();
        const auto endBounds = m_model.endBounds();
        // Both ranges are renewed on each pass because moving one end shifts the other's limit.
        // For a selection from 2 to 6 in a 10 s sound, Start takes 0 to 5.9 and End 2.1 to 10.
        m_start->setRange(startBounds.lower, startBounds.upper);
        m_end->setRange(endBounds.lower, endBounds.upper);
        // Rewriting an unchanged value would wipe what the person is typing while the
        // playhead moves.
        if (m_start->value() != m_model.start) {
            m_start->setValue(m_model.start);
        }
        if (m_end->value() != m_model.end) {
            m_end->setValue(m_model.end);
        }
    }
    m_error->setText(error.value_or(QString()));
    m_fadeIn->setChecked(m_model.fadeIn);
    m_fadeOut->setChecked(m_model.fadeOut);
    m_format->setCurrent(int(m_model.format));
    m_bitrate->setCurrent(int(m_model.kbps));
    m_bitrate->setVisible(m_model.showsBitrate());
    const auto hint = m_model.ringtoneHint();
    m_ringtoneHint->setText(hint.value_or(QString()));
    // Hiding the label as well as emptying it keeps a blank line out of the card for the other
    // formats.
    m_ringtoneHint->setVisible(hint.has_value());
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(m_model.note());
}

KESTROVA_TOOL_PAGE(cutAudio, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AudioCutterView(t, s, p);
});

} // namespace kestrova::ui::tools
