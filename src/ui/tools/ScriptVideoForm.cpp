/*
 * Ties a column of editors to a ScriptVideo that the page owns. An edit goes from a control's
 * signal into m_video, on to the controls that depend on it, and out as edited(). reload() goes
 * the other way and fills the controls from m_video; the constructor ends with it to show the
 * first values. Where a control would also signal a change made by code, reload() blocks it, or
 * the form listens to a signal that only the user sets off.
 */
#include "ScriptVideoForm.h"

#include "AudioPickers.h"
#include "CaptionLookEditor.h"
#include "MediaPickers.h"
#include "Voices.h"
#include "core/QtStrings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {

using ScriptOptions = pipelines::TextToVideoOptions;

// The slider moves in hundredths.
int scriptTicks(double value) {
    // Rounds because the product may fall just short: 1.15 * 100 gives 114.999… in a double and
    // would be cut to 114.
    return int(std::lround(value * 100));
}

QSize scriptFrame(captions::VideoAspect aspect) {
    return captions::frameSize(aspect).toSize();
}

} // namespace

ScriptVideoForm::ScriptVideoForm(ScriptVideo& video, QWidget* parent)
    : QWidget(parent), m_video(video) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(QStringLiteral("Title (used for the file name)"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setMaximumWidth(420);
    column->addWidget(m_title);

    m_script = new QPlainTextEdit(this);
    m_script->setPlaceholderText(
        QStringLiteral("Write your script. Each sentence becomes captions, word by word…"));
    m_script->setAccessibleName(QStringLiteral("Script"));
    m_script->setMinimumHeight(160);
    column->addWidget(m_script);

    auto* voiceRow = new QHBoxLayout();
    auto* languageLabel = new QLabel(QStringLiteral("Voice language"), this);
    m_language = voiceLanguageBox(languageLabel, 300, this);
    auto* speedLabel = new QLabel(qstring(ScriptOptions::speed.label), this);
    m_speed = new QSlider(Qt::Horizontal, this);
    // Has to precede connectControls(): the range can move the slider off its initial 0, and a
    // connected handler would write that into the speed.
    m_speed->setRange(scriptTicks(ScriptVideo::minSpeed), scriptTicks(ScriptVideo::maxSpeed));
    m_speed->setMaximumWidth(140);
    m_speed->setAccessibleName(qstring(ScriptOptions::speed.label));
    speedLabel->setBuddy(m_speed);
    voiceRow->addWidget(languageLabel);
    voiceRow->addWidget(m_language, 1);
    voiceRow->addSpacing(12);
    voiceRow->addWidget(speedLabel);
    voiceRow->addWidget(m_speed, 1);
    voiceRow->addStretch(0);
    column->addLayout(voiceRow);

    m_voice = new VoiceChooser(this);
    column->addWidget(m_voice);

    m_format = makePicker(ScriptOptions::aspect.label, pipelines::VideoChoices::aspects, 380, this);
    column->addWidget(m_format);

    m_theme = new ThemePicker(this);
    column->addWidget(m_theme);

    m_images = new ImageListPicker(QStringLiteral("Background photos (optional)"), true, this);
    column->addWidget(m_images);

    m_look = new CaptionLookEditor({.video = std::nullopt,
                                    .aspect = scriptFrame(m_video.aspect),
                                    .showEffects = true,
                                    .showPosition = true},
                                   this);
    column->addWidget(m_look);

    // Connected before the first reload(), so a voice that the chooser replaces there still
    // reaches m_video. Nobody can be listening to edited() at this point.
    connectControls();

    reload();
}

void ScriptVideoForm::connectControls() {
    // textEdited comes only from the user, not from setText(), so reload() can set the title
    // without a blocker.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_video.title = text;
        changed();
    });
    // textChanged also follows setPlainText(), hence the blocker in reload().
    connect(m_script, &QPlainTextEdit::textChanged, this, [this] {
        m_video.script = m_script->toPlainText();
        changed();
    });
    // The language is stored first, then the chooser gets it with the present voice. If that voice
    // doesn't suit, the new one arrives through chosen() below.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_video.setVoiceLanguage(m_language->itemData(index).toString().toStdString());
        m_voice->setLanguage(m_video.voiceLanguage, m_video.voiceID);
        changed();
    });
    // Turns ticks back into a factor, 125 into 1.25, and passes it to the voice chooser as well.
    connect(m_speed, &QSlider::valueChanged, this, [this](int value) {
        m_video.speed = value / 100.0;
        m_voice->setSpeed(float(m_video.speed));
        changed();
    });
    connect(m_voice, &VoiceChooser::chosen, this, [this](const std::string& id) {
        m_video.voiceID = id;
        changed();
    });
    // The tag is the number of the enum value, the same one reload() hands to setCurrent(). The
    // look editor follows with the new frame size.
    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        m_video.aspect = captions::VideoAspect(tag);
        m_look->setAspect(scriptFrame(m_video.aspect));
        changed();
    });
    connect(m_theme, &ThemePicker::chosen, this, [this](const captions::VideoTheme& theme) {
        m_video.theme = theme;
        changed();
    });
    connect(m_images, &ImageListPicker::chosen, this,
            [this](const std::vector<std::filesystem::path>& images) {
                m_video.images = images;
                m_images->setImages(images);
                changed();
            });
    connect(m_look, &CaptionLookEditor::lookChanged, this,
            [this](const captions::CaptionLook& look) {
                m_video.look = look;
                changed();
            });
}

void ScriptVideoForm::reload() {
    // Setting an equal text would still move the cursor, which matters when the page reloads while
    // someone types.
    if (m_title->text() != m_video.title) {
        m_title->setText(m_video.title);
    }
    if (m_script->toPlainText() != m_video.script) {
        const QSignalBlocker blocker(m_script);
        m_script->setPlainText(m_video.script);
    }
    // An unknown code gives index -1 and leaves the box without a selection. No activated()
    // follows, so the saved language isn't written again.
    m_language->setCurrentIndex(
        m_language->findData(QString::fromStdString(m_video.voiceLanguage)));
    {
        // Unblocked, a speed of 1.234 would come back from the slider as 1.23 and count as an
        // edit.
        const QSignalBlocker blocker(m_speed);
        m_speed->setValue(scriptTicks(m_video.speed));
    }
    // The blocked slider didn't pass the speed on, so the chooser gets it here.
    m_voice->setSpeed(float(m_video.speed));
    // Keeps the voice valid for the language; a replaced one comes back through chosen().
    m_voice->setLanguage(m_video.voiceLanguage, m_video.voiceID);
    m_format->setCurrent(int(m_video.aspect));
    m_theme->setTheme(m_video.theme);
    m_images->setImages(m_video.images);
    m_look->setAspect(scriptFrame(m_video.aspect));
    m_look->setLook(m_video.look);
}

// Handlers call this after writing to m_video, so a listener of edited() already reads the new
// values.
void ScriptVideoForm::changed() {
    emit edited();
}

} // namespace kestrova::ui::tools
