#pragma once
// The preview of one video for the pages that pick a range of it: the player, the video's
// facts and a strip of 14 thumbnails read off the GUI thread, the playhead, exact seeks and
// playing a selection that pauses at its end. GUI thread only.

#include "media/video/VideoEngine.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMediaPlayer;

namespace kestrova::ui::tools {

class LatestLoad;

class VideoPreview : public QObject {
    Q_OBJECT
public:
    // How facts and thumbnails are read (the engine's by default; tests give their own).
    // Both run on a worker thread; `info` throws with the sentence to show.
    struct Readers {
        std::function<VideoEngine::VideoInfo(const std::filesystem::path&, const RunContext&)> info;
        std::function<std::vector<QImage>(const std::filesystem::path&, int count, double height)>
            thumbnails;
    };
    static constexpr int kThumbnailCount = 14;
    static constexpr double kThumbnailHeight = 64;

    explicit VideoPreview(QObject* parent = nullptr);
    VideoPreview(Readers readers, QObject* parent = nullptr);
    ~VideoPreview() override;

    // None while nothing is loaded, while the file is read and after a failed read.
    const std::optional<VideoEngine::VideoInfo>& info() const { return m_info; }
    const std::vector<QImage>& thumbs() const { return m_thumbs; }
    // The playhead in seconds.
    double time() const { return m_time; }
    // The sentence of a failed read of the current file.
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<std::filesystem::path>& url() const { return m_url; }
    QMediaPlayer* player() const { return m_player; }

    // Shows another file (or none). Loading the file already loaded does nothing, also
    // after a failed read.
    void load(const std::optional<std::filesystem::path>& url);
    // Pauses and moves the player to `seconds`.
    void seek(double seconds);
    // Plays from `from` and pauses when playback crosses `to`; that stop stays until the
    // next call, also for playback started with the player's own controls.
    void play(double from, double to);
    void stop();

signals:
    void changed();

private:
    void moved(qint64 milliseconds);

    Readers m_readers;
    std::optional<VideoEngine::VideoInfo> m_info;
    std::vector<QImage> m_thumbs;
    double m_time = 0;
    std::optional<QString> m_error;
    std::optional<std::filesystem::path> m_url;
    std::optional<qint64> m_stopAt; // milliseconds
    qint64 m_lastPosition = 0;
    QMediaPlayer* m_player;
    LatestLoad* m_facts;
    LatestLoad* m_frames;
};

} // namespace kestrova::ui::tools
