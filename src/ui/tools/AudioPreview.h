#pragma once
// The preview of one audio or video file's sound: 400 waveform peaks and the duration,
// read on a worker thread, and one player that auditions a stretch of it. GUI thread only.
// Without an audio device the player plays in silence; the waveform still appears.

#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class QMediaPlayer;
class QTimer;

namespace kestrova::ui::tools {

class LatestLoad;

class AudioPreview : public QObject {
    Q_OBJECT
public:
    static constexpr int peakCount = 400;

    explicit AudioPreview(QObject* parent = nullptr);
    ~AudioPreview() override; // stops a waveform read still running and waits for it

    // Empty while nothing is loaded, while reading and after a failed read.
    const std::vector<float>& peaks() const { return m_peaks; }
    // Seconds of the read sound; 0 until read.
    double duration() const { return m_duration; }
    // The player's last reported position in seconds; −1 before the first report.
    double time() const { return m_time; }
    // The message of the last failed read.
    const std::optional<QString>& error() const { return m_error; }
    QMediaPlayer& player() const { return *m_player; }
    bool isPlaying() const;

    // Shows another file (none: nothing). The file already loaded is left alone.
    void load(const std::optional<std::filesystem::path>& file);
    // Plays from `from` and pauses when playback crosses `to` (seconds).
    void play(double from, double to);
    void stop();

    // True when playback moving from `previous` to `now` (seconds) reaches `end` on the way;
    // an end behind the playhead is never crossed.
    static bool crossesEnd(double previous, double now, double end) {
        return previous < end && now >= end;
    }

signals:
    void changed();                  // peaks, duration, time or error changed
    void durationChanged(double to); // after changed()

private:
    void tick();
    void read(const std::filesystem::path& file);

    QMediaPlayer* m_player;
    QTimer* m_ticker = nullptr; // made at the first load, kept for the preview's life
    std::optional<std::filesystem::path> m_file;
    std::vector<float> m_peaks;
    double m_duration = 0;
    double m_time = -1;
    std::optional<QString> m_error;
    std::optional<double> m_stopAt; // seconds; the boundary of the latest play()
    double m_lastPosition = 0;
    LatestLoad* m_read; // a read's result counts only for the newest load
};

} // namespace kestrova::ui::tools
