/*
 * Turns a panel choice, the clipboard or a drop into a list of file paths. Each route keeps only
 * the URLs that name local files and converts them with one shared helper. Pasting looks for
 * copied files first and falls back to image data, which is written through a reserved output file
 * before its path is returned. An empty list stands for cancelling, finding nothing and failing to
 * save alike.
 */
#include "FileLoader.h"

#include "FrameModel.h"

#include "core/KestrovaError.h"
#include "core/Output.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace fs = std::filesystem;

namespace kestrova::ui::FileLoader {

namespace {

// Goes through UTF-32, so names with characters outside the local 8-bit encoding keep their
// spelling.
fs::path localPath(const QUrl& url) {
    return fs::path(url.toLocalFile().toStdU32String());
}

} // namespace

Files choose(const ToolInfo& tool, QWidget* parent) {
    return choose(tool.panelTakesAnyFile() ? std::vector<std::string>{} : tool.panelExtensions(),
                  tool.multiple, parent);
}

Files choose(const std::vector<std::string>& extensions, bool multiple, QWidget* parent) {
    QFileDialog panel(parent);
    panel.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (!extensions.empty()) {
        QStringList patterns;
        for (const std::string& extension : extensions) {
            // The catalog compares extensions without regard to case; the panel does not.
            const QString pattern = QStringLiteral("*.") + QString::fromStdString(extension);
            patterns << pattern << pattern.toUpper();
        }
        // Space-separated patterns form one filter: png and jpg give "*.png *.PNG *.jpg *.JPG".
        panel.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (panel.exec() != QDialog::Accepted) {
        return {};
    }
    Files chosen;
    for (const QUrl& url : panel.selectedUrls()) {
        if (url.isLocalFile()) {
            chosen.push_back(localPath(url));
        }
    }
    return chosen;
}

Files pasted() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasUrls()) {
        Files files;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files.push_back(localPath(url));
            }
        }
        // A picture copied from a web page can carry a web link beside its pixels. With no local
        // file among the URLs, control goes on to the image below.
        if (!files.empty()) {
            return files;
        }
    }
    const QImage image =
        data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    Files saved = image.isNull() ? Files{} : savePasted(image);
    if (saved.empty()) {
        QApplication::beep();
    }
    return saved;
}

Files savePasted(const QImage& image) {
    const std::string title =
        FrameModel::pastedImageTitle(QDateTime::currentDateTime()).toStdString();
    try {
        // The name is reserved on disk, so a second paste in the same second gets " 2".
        PendingFile pending(Output::url(title, "png", RunContext{}));
        // The pixels go to the temporary path, and only a successful write reaches commit, whose
        // result is the path handed back. PNG is named outright, so the format does not depend on
        // the temporary name.
        if (!image.save(QString::fromStdU32String(pending.tempPath().u32string()), "PNG")) {
            return {};
        }
        return {pending.commit()};
    } catch (const KestrovaError&) {
        // The caller beeps; a failed paste is not reported otherwise.
        return {};
    }
}

Files urls(const QMimeData& data) {
    Files files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.push_back(localPath(url));
        }
    }
    return FrameModel::sortedByName(std::move(files));
}

} // namespace kestrova::ui::FileLoader
