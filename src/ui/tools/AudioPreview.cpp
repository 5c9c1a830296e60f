#include "AudioPreview.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "ui/kit/PlayerView.h"

#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace kestrova::ui {

AudioPreview::AudioPreview(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_link(GuiLink<AudioPreview>::make(this)) {
    addSoundOutput(*m_player);
}

AudioPreview::~AudioPreview() {
    m_link->detach();
}

bool AudioPreview::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void AudioPreview::load(const std::optional<std::filesystem::path>& file) {
    if (file == m_file) {
        return;
    }
    m_file = file;
    ++m_generation;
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
    const unsigned generation = m_generation;
    const auto link = m_link;
    const auto arrive = [link, generation](auto apply) {
        link->post([generation, apply = std::move(apply)](AudioPreview& preview) mutable {
            if (preview.m_generation == generation) {
                apply(preview);
            }
        });
    };
    m_workers.start([file, arrive](std::stop_token token) {
        RunContext context;
        context.stopToken = std::move(token);
        const auto reporter = Reporter::make([](auto, auto) {}, context);
        try {
            AudioEngine::Waveform waveform = AudioEngine::waveform(file, peakCount, *reporter);
            arrive([waveform = std::move(waveform)](AudioPreview& preview) mutable {
                preview.m_peaks = std::move(waveform.peaks);
                preview.m_duration = waveform.duration;
                emit preview.changed();
                emit preview.durationChanged(preview.m_duration);
            });
        } catch (const Cancelled&) {
            // The preview is going; nobody is left to tell.
        } catch (...) {
            arrive([text = QString::fromStdString(displayText(std::current_exception()))](
                       AudioPreview& preview) {
                preview.m_error = text;
                emit preview.changed();
            });
        }
    });
}

void AudioPreview::play(double from, double to) {
    m_stopAt = to;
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
    if (m_stopAt && crossesEnd(m_lastPosition, position, *m_stopAt)) {
        m_player->pause();
    }
    m_lastPosition = position;
    if (position != m_time) {
        m_time = position;
        emit changed();
    }
}

} // namespace kestrova::ui
