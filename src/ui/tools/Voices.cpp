/*
 * Lists voices, speaks previews and drives the voice picker. A preview starts in Speaker::say() on
 * the GUI thread, is synthesized on a worker thread and comes back as a queued call to play(). The
 * worker and the speaker share a small block with a lock, the owner and a generation number;
 * stop() raises that number, so speech made for an older request is dropped wherever it has got
 * to. VoiceChooser sits on top: it owns a Speaker and reports voice changes to its owner through
 * chosen().
 */
#include "Voices.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

std::vector<Voice> voiceList(std::string_view language) {
    std::vector<Voice> voices = TTSEngine::voices(language);
    // The size check leaves codes shorter than two letters alone, so an empty language simply
    // keeps its empty result.
    if (voices.empty() && language.size() >= 2) {
        voices = TTSEngine::voices(language.substr(0, 2));
    }
    return voices;
}

std::string keptVoice(const std::vector<Voice>& voices, const std::string& current) {
    const bool listed = std::any_of(voices.begin(), voices.end(), [&](const Voice& voice) {
        return voice.identifier == current;
    });
    if (listed) {
        return current;
    }
    return voices.empty() ? std::string() : voices.front().identifier;
}

Speaker::Speaker(QObject* parent) : QObject(parent) {
    m_shared->owner = this;
}

// Once the owner is null, a worker drops its speech instead of posting it. The lock is released at
// the end of this body, before m_workers is destroyed and waits for its threads; held any longer,
// it would block a worker that needs it to finish.
Speaker::~Speaker() {
    const std::lock_guard lock(m_shared->lock);
    m_shared->owner = nullptr;
}

void Speaker::say(const QString& text, const std::string& voiceID, float speed, float pitch) {
    stop();
    int generation = 0;
    {
        const std::lock_guard lock(m_shared->lock);
        // Read after stop() has raised it, so the number belongs to this request. If stop() made
        // it 5, this request carries 5; the next say() makes it 6, and speech that still carries 5
        // is dropped.
        generation = m_shared->generation;
    }
    // Speaking a long text takes a moment: it is made beside the window, in parts so that a
    // new request, stop() or the speaker's end cancels it between them, and only the latest
    // request plays.
    const auto make = [shared = m_shared, generation, text = text.toStdString(),
                       voice = TTSEngine::voice(voiceID), speed, pitch](std::stop_token stop) {
        // This runs on a worker thread. It holds copies and the shared block but not `this`, since
        // the speaker may be going away meanwhile.
        Speech speech;
        try {
            const auto reporter = Reporter::make(
                [](std::optional<double>, std::optional<std::string>) {}, {std::move(stop), {}});
            SpokenTrack track =
                TTSEngine::synthesize({text}, voice, speed, pitch, 0, reporter.get());
            speech.samples = std::move(track.samples);
            speech.rate = track.rate;
        } catch (const Cancelled&) {
            // Cancelling is the usual end of a replaced preview, so it isn't logged.
            return;
        } catch (const std::exception& error) {
            Log::warning(std::string("preview: ") + error.what());
            return;
        }
        // The lock is held across both the check and the posting, so the destructor can't finish
        // between them and leave a dangling receiver.
        const std::lock_guard lock(shared->lock);
        if (shared->owner == nullptr || shared->generation != generation) {
            return;
        }
        QMetaObject::invokeMethod(
            shared->owner,
            [shared, generation, speech = std::move(speech)] {
                // Checked again, because stop() or a newer say() may have come between the posting
                // and this call. No lock is needed: this runs on the GUI thread, the one that
                // changes both values.
                if (shared->owner != nullptr && shared->generation == generation) {
                    shared->owner->play(speech);
                }
            },
            Qt::QueuedConnection);
    };
    try {
        m_making = m_workers.start(make);
    } catch (const KestrovaError& error) {
        // Without a thread there is just no sound. m_making still holds the earlier source, which
        // stop() has already stopped.
        Log::warning("preview: " + error.message());
    }
}

void Speaker::stop() {
    m_making.request_stop();
    {
        const std::lock_guard lock(m_shared->lock);
        // The stop request alone isn't enough: speech that is finished and already queued no
        // longer looks at it, but it does compare this number.
        ++m_shared->generation;
    }
    if (m_sink) {
        m_sink->stop();
    }
    // The sink reads from the buffer, so it has to go first.
    m_sink.reset();
    m_buffer.reset();
}

void Speaker::play(const Speech& speech) {
    QAudioFormat format;
    format.setSampleRate(int(std::lround(speech.rate)));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QByteArray pcm(qsizetype(speech.samples.size() * sizeof(int16_t)), Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (size_t i = 0; i < speech.samples.size(); ++i) {
        // Clamping keeps the product within 16 bits: 1.5 becomes 32767, and -0.5 becomes -16384
        // after rounding.
        out[i] = int16_t(std::lround(std::clamp(speech.samples[i], -1.0f, 1.0f) * 32767));
    }
    // The buffer and the sink are members because playing goes on after this method returns.
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(pcm);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    m_sink->start(m_buffer.get());
}

VoiceChooser::VoiceChooser(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Voice"), this);
    m_box = new QComboBox(this);
    m_box->setMaximumWidth(320);
    label->setBuddy(m_box);
    m_play = new QToolButton(this);
    m_play->setAutoRaise(true);
    m_play->setIcon(Icons::icon("play.circle.fill", Theme::accent()));
    m_play->setIconSize(QSize(22, 22));
    m_play->setToolTip(QStringLiteral("Hear this voice"));
    m_play->setAccessibleName(QStringLiteral("Hear this voice"));
    row->addWidget(label);
    row->addWidget(m_box, 1);
    row->addWidget(m_play);
    row->addStretch(0);
    // activated() comes only from the user's own choice, so filling the box or setting its index
    // in code doesn't report a voice.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        const std::string id = m_box->itemData(index).toString().toStdString();
        // The "No voices installed" entry carries an empty identifier, which turns the play button
        // off.
        m_play->setEnabled(!id.empty());
        emit chosen(id);
    });
    connect(m_play, &QToolButton::clicked, this, [this] {
        m_speaker.say(m_sample, m_box->currentData().toString().toStdString(), m_speed, 1);
    });
}

void VoiceChooser::setLanguage(const std::string& language, const std::string& voiceID) {
    const std::vector<Voice> voices = voiceList(language);
    const QSignalBlocker blocker(m_box);
    m_box->clear();
    if (voices.empty()) {
        m_box->addItem(QStringLiteral("No voices installed"), QString());
    }
    for (const Voice& voice : voices) {
        m_box->addItem(QString::fromStdString(TTSEngine::label(voice)),
                       QString::fromStdString(voice.identifier));
    }
    const std::string kept = keptVoice(voices, voiceID);
    setVoice(kept);
    // The owner hears of a voice only when it was replaced, and after the box already shows the
    // new one.
    if (kept != voiceID) {
        emit chosen(kept);
    }
}

void VoiceChooser::setVoice(const std::string& voiceID) {
    const QSignalBlocker blocker(m_box);
    const int index = m_box->findData(QString::fromStdString(voiceID));
    // findData() gives -1 for a voice that isn't listed; the box then shows its first entry.
    m_box->setCurrentIndex(std::max(index, 0));
    m_play->setEnabled(!voiceID.empty());
}

QLabel* voiceTip(QWidget* parent) {
    return captionLabel(QStringLiteral("Tip: more voices come from your package manager: flite "
                                       "voices for English, espeak-ng for about a hundred other "
                                       "languages."),
                        parent);
}

QComboBox* voiceLanguageBox(QLabel* label, int maxWidth, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setMaximumWidth(maxWidth);
    box->setAccessibleName(label->text());
    label->setBuddy(box);
    for (const auto& [code, name] : TTSEngine::languages()) {
        box->addItem(QString::fromStdString(name), QString::fromStdString(code));
    }
    return box;
}

} // namespace kestrova::ui::tools
