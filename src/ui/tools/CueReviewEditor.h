#pragma once
// The review step of the caption pages: the recognised lines in a searchable list, each
// with its start time (a click moves the video there), its editable text and a delete
// button, beside the video playing with the captions of the current lines drawn over it by
// the caption renderer. Edits go only into the lines; the page decides what to do with them.
// GUI thread only.

#include "captions/CaptionOverlay.h"
#include "captions/CaptionStyle.h"
#include "language/Transcript.h"

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMediaPlayer;
class QToolButton;
class QVideoSink;

namespace kestrova::ui::tools {

class CueListModel;
class LatestLoad;

// The player of the reviewed video and its playhead. Works without a sound device.
class CuePlayer : public QObject {
    Q_OBJECT
public:
    explicit CuePlayer(QObject* parent = nullptr);

    // Seconds, as last reported by the player.
    double time() const { return m_time; }
    QMediaPlayer* player() const { return m_player; }
    QVideoSink* sink() const { return m_sink; }
    bool isPlaying() const;

    // Puts the video into the player; the one already loaded is left as it is. Playing or
    // paused stays as it was.
    void load(const std::filesystem::path& video);
    // Moves to `seconds` exactly, playing or paused as before.
    void seek(double seconds);
    void playPause();
    void pause();

signals:
    void timeChanged(double seconds);
    void frameChanged(const QVideoFrame& frame);
    void stateChanged();

private:
    QMediaPlayer* m_player;
    QVideoSink* m_sink;
    std::optional<std::filesystem::path> m_video;
    double m_time = 0;
};

class CueReviewEditor : public QWidget {
    Q_OBJECT
public:
    explicit CueReviewEditor(QWidget* parent = nullptr);
    ~CueReviewEditor() override;

    // With no video only the list shows. `duration` in seconds.
    void setVideo(std::optional<std::filesystem::path> video, double duration);
    void setCues(std::vector<Cue> cues); // no signal
    const std::vector<Cue>& cues() const;
    void setLook(const captions::CaptionLook& look);

    CuePlayer& player() const { return *m_player; }
    CueListModel& lines() const { return *m_lines; }
    QListView* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* videoView() const;
    // The video's display size once read; 16 × 9 before.
    QSize aspect() const { return m_aspect; }
    // The captions at the playhead as last drawn (null when none could be drawn).
    const QImage& captionImage() const { return m_caption; }
    // What a click on a row's time does.
    void seekToRow(int row);
    // The row of the line the playhead sits in, as the list shows it.
    std::optional<int> currentRow() const;

signals:
    void cuesChanged(const std::vector<kestrova::Cue>& cues); // every edit or delete

private:
    class VideoView;
    class RowDelegate;

    void moved(double seconds);
    void linesEdited();
    void setAspect(QSize aspect);
    void renderCaption();

    CuePlayer* m_player;
    CueListModel* m_lines;
    RowDelegate* m_delegate;
    QLabel* m_count;
    QLineEdit* m_search;
    QListView* m_list;
    VideoView* m_video;
    LatestLoad* m_facts;
    std::optional<std::filesystem::path> m_videoPath;
    double m_duration = 0;
    captions::CaptionLook m_look;
    QSize m_aspect{16, 9};
    // Rebuilt from the lines when a caption is next drawn after an edit.
    std::unique_ptr<captions::CaptionOverlay> m_overlay;
    std::string m_captionKey;
    QImage m_caption;
    std::optional<int> m_followed;
};

} // namespace kestrova::ui::tools
