/*
 * Gathers local file paths from a drag's data or from the modal open dialog and returns both as
 * the same kind of list. carriesFiles() runs the same extraction as the drop itself, so the two
 * can't disagree about a drag. File types are not checked here: the filter only narrows what the
 * dialog shows.
 */
#include "ShellFiles.h"

#include "core/FileType.h"
#include "core/MediaPrep.h"

#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <set>

namespace kestrova::app {

bool carriesFiles(const QMimeData* data) {
    return !droppedFiles(data).empty();
}

std::vector<std::filesystem::path> droppedFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    // Null data counts as a drag without files.
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

QStringList openPanelFilters() {
    std::vector<std::string> extensions;
    std::set<std::string> seen;
    auto add = [&](const auto& list) {
        for (const std::string& ext : list) {
            // insert() tells whether the extension is new, so one found in several lists appears
            // once, at its first place.
            if (seen.insert(ext).second) {
                extensions.push_back(ext);
            }
        }
    };
    add(extensionsConformingTo(FileType::Movie));
    add(extensionsConformingTo(FileType::Audio));
    add(extensionsConformingTo(FileType::Image));
    add(MediaPrep::foreignVideo());
    add(MediaPrep::foreignAudio());
    QStringList patterns;
    for (const std::string& ext : extensions) {
        patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    }
    // Qt reads the space-separated patterns inside the parentheses as one filter, so all the kinds
    // show together.
    return {QStringLiteral("Video, audio and photos (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

std::vector<std::filesystem::path> chooseMediaFiles(QWidget* parent) {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(parent, QStringLiteral("Open Files"), QString(),
                                      openPanelFilters().join(QStringLiteral(";;")));
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen) {
        files.emplace_back(file.toStdString());
    }
    return files;
}

} // namespace kestrova::app
