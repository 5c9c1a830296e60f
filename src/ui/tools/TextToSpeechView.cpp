/*
 * Builds the speech page and ties its controls to the model. Each control writes its own field of
 * m_model, and update() then redraws the readouts from the model, so the model is the source that
 * Listen and the save run both read. The constructor works in a fixed order: it creates the
 * widgets, connects them, and only then loads the model's starting values into them. Listen speaks
 * through m_speaker at once, while the run action hands the model to the session's job.
 */
#include "TextToSpeechView.h"

#include "AudioPickers.h"
#include "Pages.h"

#include "core/QtStrings.h"
#include "language/AIWriter.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {

// Sliders move in hundredths.
int ticks(double value) {
    // Rounds instead of truncating, because a product can land just under the whole number: 1.15 *
    // 100 is 114.99999999999999 in a double and would become 114.
    return int(std::lround(value * 100));
}

// What exists here in place of a voice made from the person's own recordings.
QWidget* ownVoiceRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap("person.wave.2.fill", 18, QColor(0xaf, 0x52, 0xde),
                                  row->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* text = styledLabel(QStringLiteral("Speaking in your own voice isn't available on this "
                                            "computer: Kestrova reads with the voices installed "
                                            "here."),
                             Theme::FontStyle::callout, Theme::secondaryText(), row);
    text->setWordWrap(true);
    // The stretch gives the label the rest of the row's width to wrap in.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

TextToSpeechView::TextToSpeechView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Model = TextToSpeechModel;
    auto* card = new OptionsCard();

    m_text = new QPlainTextEdit(card);
    m_text->setPlaceholderText(QStringLiteral("Type or paste what you want spoken…"));
    m_text->setMinimumHeight(180);
    m_text->setAccessibleName(QStringLiteral("Text to speak"));
    card->content()->addWidget(m_text);
    m_counter = new QLabel(card);
    m_counter->setFont(Theme::font(Theme::FontStyle::caption));
    m_counter->setAlignment(Qt::AlignRight);
    card->content()->addWidget(m_counter);

    card->content()->addWidget(ownVoiceRow(card));

    auto* languageRow = new QHBoxLayout();
    auto* languageLabel = new QLabel(QStringLiteral("Language"), card);
    m_language = voiceLanguageBox(languageLabel, 380, card);
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(m_language, 1);
    languageRow->addStretch(0);
    card->content()->addLayout(languageRow);

    m_voice = new VoiceChooser(card);
    card->content()->addWidget(m_voice);

    card->content()->addLayout(makeSpeedAndPitch(card));

    m_hinglish = new QCheckBox(qstring(Model::Options::hinglish.label), card);
    card->content()->addWidget(m_hinglish);

    auto* actions = new QHBoxLayout();
    m_format = makePicker("Format", AudioFormats::withoutRingtone, 200, card);
    auto* listen = new QPushButton(Icons::icon("play.fill", palette().buttonText().color()),
                                   QStringLiteral("Listen"), card);
    auto* stop = new QPushButton(Icons::icon("stop.fill", palette().buttonText().color()),
                                 QStringLiteral("Stop"), card);
    actions->addWidget(m_format);
    actions->addWidget(listen);
    actions->addWidget(stop);
    actions->addStretch(1);
    card->content()->addLayout(actions);
    card->content()->addWidget(voiceTip(card));
    addOptions(card);

    // Typing and pasting both arrive here, so the limit is applied to the whole text after each
    // change.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this, listen] {
        const QString typed = m_text->toPlainText();
        const QString kept = TextToSpeechModel::limited(typed);
        // `kept` is a prefix of `typed`, so comparing sizes is enough to tell whether anything was
        // cut.
        if (kept.size() != typed.size()) {
            // setPlainText would emit textChanged and run this handler again from within itself.
            // It also puts the cursor back at the start, hence the move to the end.
            const QSignalBlocker blocker(m_text);
            m_text->setPlainText(kept);
            m_text->moveCursor(QTextCursor::End);
        }
        m_model.text = kept;
        listen->setEnabled(!kept.isEmpty());
        update();
    });
    // Must come after makeSpeedAndPitch: setting a slider's range moves its value from 0 up to the
    // minimum, and with the slots already connected that would overwrite the model's starting
    // speed and pitch.
    connectControls();
    // The model is read at the moment of the click, so a later slider move doesn't change the
    // arguments of speech already started.
    connect(listen, &QPushButton::clicked, this, [this] {
        m_speaker.say(m_model.text, m_model.voiceID, float(m_model.speed), float(m_model.pitch));
    });
    connect(stop, &QPushButton::clicked, this, [this] { m_speaker.stop(); });
    connect(&session, &ToolSession::changed, this, &TextToSpeechView::update);
    setRunAction([this] {
        // Silences the preview before the save run starts.
        m_speaker.stop();
        m_model.run(this->session());
    });

    listen->setEnabled(false);
    // Setting the index from code doesn't emit activated, so loading the page doesn't save the
    // language again. A code that isn't in the box gives index -1, which leaves nothing selected.
    m_language->setCurrentIndex(m_language->findData(QString::fromStdString(m_model.language)));
    // Needed because the line above triggers no slot: the voice chooser has to be told its
    // starting language directly.
    m_voice->setLanguage(m_model.language, m_model.voiceID);
    // This can run the slider's slot and with it update(), so the widgets update() touches must
    // exist by now. A starting value outside the slider's range would be clamped and written back
    // to the model.
    m_speed->setValue(ticks(m_model.speed));
    m_pitch->setValue(ticks(m_model.pitch));
    m_format->setCurrent(int(m_model.format));
    // The setters above stay silent when a value doesn't change, so the readouts are filled once
    // here regardless.
    update();
}

// Creates the two sliders and the speed readout, sets their ranges and returns the row for the
// caller to add to a layout. It leaves the values and connections to later steps.
QHBoxLayout* TextToSpeechView::makeSpeedAndPitch(QWidget* card) {
    using Model = TextToSpeechModel;
    auto* sliders = new QHBoxLayout();
    auto* speedLabel = new QLabel(qstring(Model::Options::speed.label), card);
    m_speed = new QSlider(Qt::Horizontal, card);
    // In ticks of a hundredth, 0.6 to 1.6 becomes 60 to 160.
    m_speed->setRange(ticks(Model::minSpeed), ticks(Model::maxSpeed));
    m_speed->setMaximumWidth(200);
    speedLabel->setBuddy(m_speed);
    m_speedText = new QLabel(card);
    m_speedText->setFont(Theme::font(Theme::FontStyle::monospaced));
    auto* pitchLabel = new QLabel(qstring(Model::Options::pitch.label), card);
    m_pitch = new QSlider(Qt::Horizontal, card);
    m_pitch->setRange(ticks(Model::minPitch), ticks(Model::maxPitch));
    m_pitch->setMaximumWidth(160);
    pitchLabel->setBuddy(m_pitch);
    sliders->addWidget(speedLabel);
    sliders->addWidget(m_speed, 1);
    sliders->addWidget(m_speedText);
    sliders->addSpacing(24);
    sliders->addWidget(pitchLabel);
    sliders->addWidget(m_pitch, 1);
    sliders->addStretch(0);
    return sliders;
}

void TextToSpeechView::connectControls() {
    // activated fires only when the person picks an entry, so the setting is saved for real
    // choices and not for changes made in code.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_model.setLanguage(m_language->itemData(index).toString().toStdString());
        m_voice->setLanguage(m_model.language, m_model.voiceID);
    });
    connect(m_voice, &VoiceChooser::chosen, this,
            [this](const std::string& id) { m_model.voiceID = id; });
    connect(m_speed, &QSlider::valueChanged, this, [this](int value) {
        // Undoes ticks(): a slider at 125 means a speed of 1.25.
        m_model.speed = value / 100.0;
        update();
    });
    connect(m_pitch, &QSlider::valueChanged, this, [this](int value) {
        m_model.pitch = value / 100.0;
        update();
    });
    connect(m_hinglish, &QCheckBox::toggled, this, [this](bool on) { m_model.hinglish = on; });
    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        // The tag is the format's enum value as an int, the same conversion the constructor uses
        // to show the current one.
        m_model.format = AudioFormat(tag);
        update();
    });
}

// Redraws what depends on the model and can be called at any time. It hides QWidget::update(), so
// a plain update() in this class refreshes the readouts and doesn't just schedule a repaint.
void TextToSpeechView::update() {
    m_counter->setText(m_model.counter());
    const bool over = TextToSpeechModel::characterCount(m_model.text) >
                      qsizetype(TextToSpeechModel::Options::maxCharacters);
    QPalette counterColours = m_counter->palette();
    counterColours.setColor(QPalette::WindowText, over ? QColor(Qt::red) : Theme::secondaryText());
    m_counter->setPalette(counterColours);
    // Shows tenths although the slider moves in hundredths, so 1.04 reads as 1.0×.
    m_speedText->setText(QString::asprintf("%.1f×", m_model.speed));
    // The chooser gets the current speed and sample on each refresh, to keep its own preview in
    // line with the page.
    m_voice->setSpeed(float(m_model.speed));
    m_voice->setSample(m_model.sample());
    // Asked again on each refresh, since the AI writer can be changed in Settings while the page
    // is open.
    m_hinglish->setToolTip(TextToSpeechModel::hinglishHelp(AIWriter::usesClaude()));
    setRunTitle(QStringLiteral("Save Audio"));
    setCanRun(m_model.canRun());
    setNote(m_model.note());
}

KESTROVA_TOOL_PAGE(textToSpeech, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TextToSpeechView(t, s, p);
});

} // namespace kestrova::ui::tools
