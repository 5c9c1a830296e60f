/*
 * Keeps the reviewed caption lines and maps the visible rows onto them, beside small helpers for
 * playhead tests, display text and canvas size. Three containers work together: the lines, their
 * texts converted once for searching and display, and the rows, which hold ascending line indexes.
 * A new list or search rebuilds the rows inside a model reset, whereas an edit or a removal
 * adjusts the containers in place. The playhead time is stored too, so that painting can ask
 * whether a row is current.
 */
#include "CueReviewModel.h"

#include "core/Format.h"
#include "pipelines/CaptionBurn.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

bool isCurrentCue(const Cue& cue, double t) {
    // The end is exclusive, so of two lines meeting at 2.0 s just the later one is current at 2.0.
    // A line whose end equals its start is never current.
    return t >= cue.start && t < cue.end;
}

std::optional<size_t> firstCurrentCue(const std::vector<Cue>& cues, double t) {
    for (size_t i = 0; i < cues.size(); ++i) {
        if (isCurrentCue(cues[i], t)) {
            return i;
        }
    }
    return std::nullopt;
}

QString cueCountText(size_t count) {
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

QString cueTimeText(double start) {
    return QString::fromStdString(Format::time(start, false));
}

QSize CueFrameShape::canvas(QSize aspect) {
    // An empty size would divide by zero below, so it gets the 16:9 canvas.
    if (aspect.width() <= 0 || aspect.height() <= 0) {
        return {640, 360};
    }
    const double ratio = double(aspect.width()) / aspect.height();
    // 1080 × 1920 has ratio 0.5625 and gives 360 × 640; 1920 × 1080 gives 640 × 360.
    return isPortrait(aspect) ? QSize(int(std::lround(640 * ratio)), 640)
                              : QSize(640, int(std::lround(640 / ratio)));
}

CueListModel::CueListModel(QObject* parent) : QAbstractListModel(parent) {}

void CueListModel::setCues(std::vector<Cue> cues) {
    beginResetModel();
    m_cues = std::move(cues);
    m_texts.clear();
    m_texts.reserve(m_cues.size());
    for (const Cue& cue : m_cues) {
        m_texts.push_back(QString::fromStdString(cue.text));
    }
    // Runs after the texts are rebuilt, because the filter walks them and not the lines.
    refilter();
    endResetModel();
}

void CueListModel::setSearch(const QString& search) {
    if (search == m_search) {
        return;
    }
    beginResetModel();
    m_search = search;
    refilter();
    endResetModel();
}

// Must run inside a model reset, since it replaces the rows without telling the views. Walking the
// texts in order leaves the rows ascending, which rowOf needs.
void CueListModel::refilter() {
    m_rows.clear();
    m_rows.reserve(m_cues.size());
    for (size_t i = 0; i < m_texts.size(); ++i) {
        if (m_search.isEmpty() || m_texts[i].contains(m_search, Qt::CaseInsensitive)) {
            m_rows.push_back(int(i));
        }
    }
}

void CueListModel::setTime(double t) {
    const double before = m_time;
    m_time = t;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Cue& cue = m_cues[size_t(m_rows[row])];
        // Compares both times per visible row: going from 3.9 to 4.0 repaints a line ending at
        // 4.0, while a jump right across a line repaints nothing for it.
        if (isCurrentCue(cue, before) != isCurrentCue(cue, t)) {
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed, {currentRole});
        }
    }
}

std::optional<int> CueListModel::rowOf(size_t line) const {
    // Binary search, valid because the rows stay sorted; a filtered-out line lands on a larger
    // index or the end.
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), int(line));
    if (found == m_rows.end() || *found != int(line)) {
        return std::nullopt;
    }
    return int(found - m_rows.begin());
}

std::optional<int> CueListModel::followRow(double t, bool playing) const {
    if (!playing) {
        return std::nullopt;
    }
    // Looks through the full list first, so when the first current line is filtered out, an
    // overlapping visible one is not followed instead.
    const std::optional<size_t> line = firstCurrentCue(m_cues, t);
    return line ? rowOf(*line) : std::nullopt;
}

bool CueListModel::edit(int row, const QString& text) {
    if (row < 0 || size_t(row) >= m_rows.size()) {
        return false;
    }
    const size_t line = size_t(m_rows[size_t(row)]);
    Cue edited = pipelines::retime(m_cues[line], text.toStdString());
    if (edited == m_cues[line]) {
        return false;
    }
    m_cues[line] = std::move(edited);
    // Taken from the stored line, not from the typed text, so both containers agree on whatever
    // retime produced.
    m_texts[line] = QString::fromStdString(m_cues[line].text);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
    return true;
}

void CueListModel::remove(int row) {
    if (row < 0 || size_t(row) >= m_rows.size()) {
        return;
    }
    const int line = m_rows[size_t(row)];
    beginRemoveRows({}, row, row);
    m_cues.erase(m_cues.begin() + line);
    m_texts.erase(m_texts.begin() + line);
    m_rows.erase(m_rows.begin() + row);
    // Indexes after the erased line drop by one: rows {0, 2, 5} without row 1 become {0, 5}, then
    // {0, 4}.
    for (size_t later = size_t(row); later < m_rows.size(); ++later) {
        --m_rows[later];
    }
    endRemoveRows();
}

int CueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags CueListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_rows.size()) {
        return {};
    }
    const size_t line = size_t(m_rows[size_t(index.row())]);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_texts[line];
    case startRole:
        return m_cues[line].start;
    case currentRole:
        return isCurrentCue(m_cues[line], m_time);
    case indexRole:
        return int(line);
    default:
        return {};
    }
}

} // namespace kestrova::ui::tools
