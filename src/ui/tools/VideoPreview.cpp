#include "VideoPreview.h"

#include "LatestLoad.h"
#include "core/KestrovaError.h"
#include "ui/kit/PlayerView.h"

#include <QMediaPlayer>
#include <QUrl>

#include <cmath>
#include <exception>
#include <variant>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

VideoPreview::Readers engineReaders() {
    return {[](const fs::path& file, const RunContext& context) {
                return VideoEngine::info(file, context);
            },
            [](const fs::path& file, int count, double height) {
                return VideoEngine::thumbnails(file, count, height);
            }};
}

qint64 previewMilliseconds(double seconds) {
    return std::isfinite(seconds) ? std::llround(std::max(0.0, seconds) * 1000) : 0;
}

// A read's outcome: the facts, or the sentence of its failure.
using FactsRead = std::variant<VideoEngine::VideoInfo, QString>;

} // namespace

VideoPreview::VideoPreview(QObject* parent) : VideoPreview(engineReaders(), parent) {}

VideoPreview::VideoPreview(Readers readers, QObject* parent)
    : QObject(parent), m_readers(std::move(readers)), m_player(new QMediaPlayer(this)),
      m_facts(new LatestLoad(this)), m_frames(new LatestLoad(this)) {
    addSoundOutput(*m_player);
    connect(m_player, &QMediaPlayer::positionChanged, this, &VideoPreview::moved);
    // A player that does not play decodes nothing: a new file would stay black until played
    // or moved, so a freshly loaded one is moved to its start. Only while a view shows it:
    // the backend plays a file paused without a picture output on without reporting times.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia && m_player->videoSink() &&
                    m_player->playbackState() != QMediaPlayer::PlayingState) {
                    m_player->pause();
                    m_player->setPosition(0);
                }
            });
}

VideoPreview::~VideoPreview() {
    // The loaders join their threads before the readers they use go.
    delete m_facts;
    delete m_frames;
}

void VideoPreview::load(const std::optional<fs::path>& url) {
    if (url == m_url) {
        return;
    }
    m_url = url;
    m_info.reset();
    m_thumbs.clear();
    m_error.reset();
    m_time = 0;
    m_frames->forget();
    m_player->pause();
    if (!url) {
        m_facts->forget();
        m_player->setSource(QUrl());
        emit changed();
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(url->string())));
    emit changed();

    const fs::path file = *url;
    m_facts->start<FactsRead>(
        [read = m_readers.info, file](std::stop_token token) -> FactsRead {
            try {
                return read(file, RunContext{token, std::nullopt});
            } catch (const Cancelled&) {
                return QString();
            } catch (...) {
                return QString::fromStdString(displayText(std::current_exception()));
            }
        },
        [this, file](FactsRead read) {
            if (auto* failure = std::get_if<QString>(&read)) {
                m_error = *failure;
                emit changed();
                return;
            }
            m_info = std::get<VideoEngine::VideoInfo>(read);
            emit changed();
            m_frames->start<std::vector<QImage>>(
                [thumbnails = m_readers.thumbnails, file](std::stop_token) {
                    return thumbnails(file, kThumbnailCount, kThumbnailHeight);
                },
                [this](std::vector<QImage> frames) {
                    m_thumbs = std::move(frames);
                    emit changed();
                });
        });
}

void VideoPreview::seek(double seconds) {
    m_player->pause();
    m_player->setPosition(previewMilliseconds(seconds));
}

void VideoPreview::play(double from, double to) {
    m_stopAt = previewMilliseconds(to);
    m_player->setPosition(previewMilliseconds(from));
    m_lastPosition = previewMilliseconds(from);
    m_player->play();
}

void VideoPreview::stop() {
    m_player->pause();
}

void VideoPreview::moved(qint64 position) {
    // Crossing the stop while playing pauses, however playback was started.
    if (m_stopAt && m_player->playbackState() == QMediaPlayer::PlayingState &&
        m_lastPosition < *m_stopAt && position >= *m_stopAt) {
        m_player->pause();
    }
    m_lastPosition = position;
    m_time = double(position) / 1000;
    emit changed();
}

} // namespace kestrova::ui::tools
