#pragma once
// The voice pieces of the pages that speak text: the voices offered for a language, a
// speaker that reads a preview aloud, and the "Voice" picker with its play button.

#include "core/Workers.h"
#include "language/TTSEngine.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QAudioSink;
class QBuffer;
class QComboBox;
class QLabel;
class QToolButton;

namespace kestrova::ui::tools {

// The installed voices of `language`, best first; when it has none, those of its first two
// letters ("hi-Latn" lists the Hindi voices).
std::vector<Voice> voiceList(std::string_view language);
// `current` when one of `voices` has it, else the first voice's identifier, else "".
std::string keptVoice(const std::vector<Voice>& voices, const std::string& current);

// Reads a text aloud at once and stops it; only for listening (files are made by the jobs).
// A new say() or stop() ends what is playing, and cancels a preview still being made; the
// speaker's end waits for the thread making one. GUI thread only.
class Speaker : public QObject {
    Q_OBJECT
public:
    explicit Speaker(QObject* parent = nullptr);
    ~Speaker() override;
    void say(const QString& text, const std::string& voiceID, float speed = 1, float pitch = 1);
    void stop();

private:
    void play(const Speech& speech);

    // Shared with the threads that make the speech, which never wait on the window: they
    // hand their speech over only while the speaker lives and wants that request.
    struct Shared {
        std::mutex lock;
        Speaker* owner = nullptr;
        int generation = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
    std::stop_source m_making; // the preview being made
    Workers m_workers;         // last, so its threads end before the rest goes
};

// The "Voice" pop-up for one language and a play button that previews the chosen voice.
// The owner keeps the identifier: the chooser reports a changed one through chosen().
class VoiceChooser : public QWidget {
    Q_OBJECT
public:
    explicit VoiceChooser(QWidget* parent = nullptr);

    // Lists the language's voices; a voice not among them gives way to the first (or to "").
    void setLanguage(const std::string& language, const std::string& voiceID);
    // Shows `voiceID` chosen when it is listed.
    void setVoice(const std::string& voiceID);
    void setSpeed(float speed) { m_speed = speed; }
    void setSample(const QString& sample) { m_sample = sample; }

    static QString defaultSample() {
        return QStringLiteral("Hi! This is how I sound in Kestrova.");
    }

signals:
    void chosen(const std::string& voiceID);

private:
    QComboBox* m_box;
    QToolButton* m_play;
    Speaker m_speaker;
    float m_speed = 1;
    QString m_sample = defaultSample();
};

// The caption line that says where more voices come from.
QLabel* voiceTip(QWidget* parent);

// A box of the languages this computer's voices speak (the code as each entry's data), named
// for screen readers by `label`'s text, which it becomes the buddy of.
QComboBox* voiceLanguageBox(QLabel* label, int maxWidth, QWidget* parent);

} // namespace kestrova::ui::tools
