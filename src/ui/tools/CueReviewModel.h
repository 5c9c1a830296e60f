#pragma once
// What the cue review list shows and does, without widgets: the lines under review, the rows
// that match the search (each row names its line by its index in the full list, so an edit
// under a search changes that line), the edits through the caption pipeline's retime, and
// the line under the playhead. GUI thread only.

#include "language/Transcript.h"

#include <QAbstractListModel>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace kestrova::ui::tools {

// A line is current while start ≤ t < end; overlapping lines are both current.
bool isCurrentCue(const Cue& cue, double t);
// The first line current at `t`, in list order.
std::optional<size_t> firstCurrentCue(const std::vector<Cue>& cues, double t);
// "12 lines", "1 line".
QString cueCountText(size_t count);
// The start as minutes and seconds: 65.4 s reads "1:05".
QString cueTimeText(double start);

// The picture's shape: portrait (taller than wide) gets the narrow frame; square and
// landscape the wide one. The caption canvas has the video's shape with 640 pixels on its
// long side, so captions are never stretched over the picture.
struct CueFrameShape {
    static bool isPortrait(QSize aspect) { return aspect.height() > aspect.width(); }
    static int frameWidth(QSize aspect) { return isPortrait(aspect) ? 220 : 340; }
    static QSize canvas(QSize aspect);
};

class CueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        startRole = Qt::UserRole + 1, // double
        currentRole,                  // bool
        indexRole,                    // int: the line's index in the full list
    };

    explicit CueListModel(QObject* parent = nullptr);

    // Replaces the lines; the search stays and is applied to them.
    void setCues(std::vector<Cue> cues);
    const std::vector<Cue>& cues() const { return m_cues; }
    // Rows are the lines whose text contains `search`, ignoring case; empty shows all. Used
    // as typed (not trimmed).
    void setSearch(const QString& search);
    const QString& search() const { return m_search; }
    // The playhead in seconds; rows whose line became or stopped being current repaint.
    void setTime(double t);
    double time() const { return m_time; }

    // The full-list index of a row, and the row of a full-list index (none when filtered out).
    int lineAt(int row) const { return m_rows.at(size_t(row)); }
    std::optional<int> rowOf(size_t line) const;
    const std::vector<int>& rows() const { return m_rows; }
    // The row to centre at `t` while playing: the first current line's row, none when
    // paused, between lines or when that line is filtered out.
    std::optional<int> followRow(double t, bool playing) const;

    // The line of `row` with `text` typed into it (see pipelines::retime); the row stays
    // even when its new text no longer matches the search. False when nothing changed.
    bool edit(int row, const QString& text);
    // Removes the line of `row`; later lines move up one index.
    void remove(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void refilter();

    std::vector<Cue> m_cues;
    std::vector<QString> m_texts; // m_cues' texts, ready for the search
    std::vector<int> m_rows;
    QString m_search;
    double m_time = 0;
};

} // namespace kestrova::ui::tools
