/*
 * Loads one file's waveform in the background and plays stretches of its sound. load() clears the
 * old results, announces that, points the player at the new file and hands the path to read(),
 * whose second lambda stores peaks and duration or an error message. play() notes where to stop,
 * and the timer made by the first load() lets tick() compare successive positions with that
 * boundary and pass new positions on through changed().
 */
#include "AudioPreview.h"

#include "LatestLoad.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "ui/kit/PlayerView.h"

#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <variant>

namespace kestrova::ui::tools {

AudioPreview::AudioPreview(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_read(new LatestLoad(this)) {
    addSoundOutput(*m_player);
}

AudioPreview::~AudioPreview() {
    // Left to QObject's child cleanup, it would be deleted after m_peaks, m_error and the other
    // members are gone.
    delete m_read; // stops and joins the read while the preview is whole
}

bool AudioPreview::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void AudioPreview::load(const std::optional<std::filesystem::path>& file) {
    // The path stays set after a failed read, so loading the same file again does not retry it.
    if (file == m_file) {
        return;
    }
    m_file = file;
    m_read->forget();
    const bool hadDuration = m_duration != 0;
    m_peaks.clear();
    m_duration = 0;
    m_error.reset();
    m_player->pause();
    emit changed();
    if (hadDuration) {
        emit durationChanged(0);
    }
    if (!file) {
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    if (!m_ticker) {
        m_ticker = new QTimer(this);
        m_ticker->setInterval(50);
        connect(m_ticker, &QTimer::timeout, this, &AudioPreview::tick);
        m_ticker->start();
    }
    read(*file);
}

void AudioPreview::read(const std::filesystem::path& file) {
    // Nothing (monostate) when the read was stopped because the preview is going.
    using Read = std::variant<std::monostate, AudioEngine::Waveform, QString>;
    m_read->start<Read>(
        [file](std::stop_token token) -> Read {
            RunContext context;
            context.stopToken = std::move(token);
            const auto reporter = Reporter::make([](auto, auto) {}, context);
            try {
                return AudioEngine::waveform(file, peakCount, *reporter);
            } catch (const Cancelled&) {
                return std::monostate{};
            } catch (...) {
                return QString::fromStdString(displayText(std::current_exception()));
            }
        },
        [this](Read read) {
            // A monostate matches neither branch, so a stopped read changes nothing and emits
            // nothing.
            if (auto* waveform = std::get_if<AudioEngine::Waveform>(&read)) {
                m_peaks = std::move(waveform->peaks);
                m_duration = waveform->duration;
                emit changed();
                emit durationChanged(m_duration);
            } else if (const auto* text = std::get_if<QString>(&read)) {
                m_error = *text;
                emit changed();
            }
        });
}

void AudioPreview::play(double from, double to) {
    m_stopAt = to;
    // Keeps the first tick from comparing against a leftover position: after 8 s, play(2, 2.03)
    // seen at 2.05 would test 8 < 2.03 and miss the end.
    m_lastPosition = from;
    m_player->setPosition(qint64(from * 1000));
    m_player->play();
}

void AudioPreview::stop() {
    m_player->pause();
}

void AudioPreview::tick() {
    if (!isPlaying()) {
        return;
    }
    const double position = double(m_player->position()) / 1000;
    // Moving from 4.98 to 5.03 with an end of 5 pauses here, so playback can overrun the end by
    // about one tick.
    if (m_stopAt && crossesEnd(m_lastPosition, position, *m_stopAt)) {
        m_player->pause();
    }
    m_lastPosition = position;
    if (position != m_time) {
        m_time = position;
        emit changed();
    }
}

} // namespace kestrova::ui::tools
