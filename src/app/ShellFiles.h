#pragma once
// How files come in through the window: dropped file URLs and the "Open Files…" panel.

#include <QStringList>

#include <filesystem>
#include <vector>

class QMimeData;
class QWidget;

namespace kestrova::app {

// Whether a drag carries at least one local file (other drags are refused).
bool carriesFiles(const QMimeData* data);
// The local files of a drop, in order; URLs that name no local file are left out.
std::vector<std::filesystem::path> droppedFiles(const QMimeData* data);
// The open panel's filter: every extension of movies, audio and images, then the foreign
// video and audio ones.
QStringList openPanelFilters();
// The modal open panel, several files allowed; empty when cancelled.
std::vector<std::filesystem::path> chooseMediaFiles(QWidget* parent);

} // namespace kestrova::app
