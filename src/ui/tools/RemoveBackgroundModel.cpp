#include "RemoveBackgroundModel.h"

#include "core/KestrovaError.h"
#include "photo/ImageEngine.h"

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

RemoveBackgroundModel::RemoveBackgroundModel(PreviewLoader loader, Release release, Preload preload,
                                             QObject* parent)
    : QObject(parent), m_loader(loader ? loader : PreviewLoader(&standardPreview)),
      m_release(release ? std::move(release) : Release(&standardRelease)) {
    if (!preload && !loader) {
        preload = &standardPreload;
    }
    if (!preload) {
        return;
    }
    // Reading the network takes seconds: it starts while the person picks a photo.
    try {
        m_preloadStop = m_preloads.start(
            [preload = std::move(preload), release = m_release](std::stop_token stop) {
                if (stop.stop_requested()) {
                    return;
                }
                try {
                    preload();
                } catch (...) {
                    // The first preview loads it again and tells what went wrong.
                }
                // The page went while it loaded: what the release found was not there yet.
                if (stop.stop_requested()) {
                    release();
                }
            });
    } catch (const KestrovaError&) {
        // No thread to spare: the first preview loads the network itself.
    }
}

RemoveBackgroundModel::~RemoveBackgroundModel() {
    // The network holds hundreds of megabytes; leaving the page gives them back (a preview
    // still being made gives them back when it is done, a preload as it ends).
    m_preloadStop.request_stop();
    m_release();
}

void RemoveBackgroundModel::standardPreload() {
    Segmenter::preview().preload();
}

void RemoveBackgroundModel::standardRelease() {
    Segmenter::preview().release();
    Segmenter::standard().release();
}

CutoutPreview RemoveBackgroundModel::standardPreview(const fs::path& file, bool crop) {
    CutoutPreview preview;
    try {
        QImage picture = ImageEngine::load(file, kPreviewPixels);
        preview.cutout = ImageEngine::cutout(picture, crop, Segmenter::preview());
        preview.original = std::move(picture);
    } catch (...) {
        preview.error = QString::fromStdString(displayText(std::current_exception()));
        try {
            preview.original = ImageEngine::load(file, kPreviewPixels);
        } catch (...) {
            // The message above already says what went wrong; the pane stays empty.
        }
    }
    return preview;
}

void RemoveBackgroundModel::setCrop(bool crop) {
    if (crop != m_crop) {
        m_crop = crop;
        reload();
    }
}

void RemoveBackgroundModel::setFiles(const std::vector<fs::path>& files) {
    std::optional<fs::path> first;
    if (!files.empty()) {
        first = files.front();
    }
    if (first != m_first) {
        m_first = std::move(first);
        reload();
    }
}

void RemoveBackgroundModel::reload() {
    m_preview = {};
    emit changed();
    if (!m_first) {
        m_loads.forget();
        return;
    }
    const fs::path file = *m_first;
    const bool crop = m_crop;
    m_loads.start<CutoutPreview>(
        [loader = m_loader, file, crop](std::stop_token) { return loader(file, crop); },
        [this, file, crop](CutoutPreview preview) {
            if (m_first == file && m_crop == crop) {
                m_preview = std::move(preview);
                emit changed();
            }
        });
}

std::optional<QColor> RemoveBackgroundModel::backgroundColor() const {
    if (background == CutoutBackground::custom) {
        if (!color.isValid()) {
            return std::nullopt;
        }
        return color.toRgb();
    }
    return pipelines::fixedColor(background);
}

std::optional<QImage> RemoveBackgroundModel::result() const {
    if (!m_preview.cutout) {
        return std::nullopt;
    }
    if (const auto fill = backgroundColor()) {
        if (auto flat = ImageEngine::draw(*m_preview.cutout, QSizeF(m_preview.cutout->size()),
                                          std::nullopt, *fill)) {
            return flat;
        }
    }
    return m_preview.cutout;
}

QString RemoveBackgroundModel::runTitle(size_t files) {
    return files < 2 ? QStringLiteral("Remove Background")
                     : QStringLiteral("Remove from %1 Photos").arg(files);
}

QString RemoveBackgroundModel::resultLabel(size_t files) {
    return files < 2 ? QStringLiteral("Result") : QStringLiteral("First photo");
}

QString RemoveBackgroundModel::saveCaption() const {
    return showsChecker() ? QStringLiteral("Saved as PNG with a transparent background.")
                          : QStringLiteral("Saved as JPG.");
}

pipelines::RemoveBackgroundRequest
RemoveBackgroundModel::request(std::vector<fs::path> files) const {
    return {.files = std::move(files), .crop = m_crop, .background = backgroundColor()};
}

void RemoveBackgroundModel::run(ToolSession& session) const {
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::removeBackgrounds(request, reporter);
    });
}

} // namespace kestrova::ui::tools
