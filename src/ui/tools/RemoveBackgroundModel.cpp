#include "RemoveBackgroundModel.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "photo/ImageEngine.h"

namespace kestrova::ui {

namespace fs = std::filesystem;

namespace CutoutBackgrounds {
const std::vector<CutoutBackground>& allCases() {
    static const std::vector<CutoutBackground> cases = {
        CutoutBackground::transparent, CutoutBackground::white, CutoutBackground::black,
        CutoutBackground::custom};
    return cases;
}

QString label(CutoutBackground background) {
    switch (background) {
    case CutoutBackground::transparent:
        return QStringLiteral("Transparent");
    case CutoutBackground::white:
        return QStringLiteral("White");
    case CutoutBackground::black:
        return QStringLiteral("Black");
    case CutoutBackground::custom:
        return QStringLiteral("Color");
    }
    return {};
}
} // namespace CutoutBackgrounds

RemoveBackgroundModel::RemoveBackgroundModel(PreviewLoader loader, Release release, QObject* parent)
    : QObject(parent), m_loader(loader ? std::move(loader) : PreviewLoader(&standardPreview)),
      m_release(release ? std::move(release) : Release(&standardRelease)) {}

RemoveBackgroundModel::~RemoveBackgroundModel() {
    // The network holds hundreds of megabytes; leaving the page gives them back (a preview
    // still being made gives them back when it is done).
    m_release();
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
    switch (background) {
    case CutoutBackground::transparent:
        return std::nullopt;
    case CutoutBackground::white:
        return QColor::fromRgbF(1, 1, 1);
    case CutoutBackground::black:
        return QColor::fromRgbF(0, 0, 0);
    case CutoutBackground::custom:
        if (!color.isValid()) {
            return std::nullopt;
        }
        return color.toRgb();
    }
    return std::nullopt;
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

namespace {
fs::path writeResult(const QImage& picture, const fs::path& source, const ImageFormat& format,
                     double quality, Reporter& reporter) {
    PendingFile pending(Output::url(source, "cutout", format.ext, reporter.context()));
    ImageEngine::write(picture, pending.tempPath(), format, quality);
    return pending.commit();
}
} // namespace

Job::Work RemoveBackgroundModel::work(std::vector<fs::path> files, bool crop,
                                      std::optional<QColor> background) {
    return [files = std::move(files), crop, background](Reporter& reporter) {
        return reporter.each(files, [&](const fs::path& file, size_t) {
            reporter.progress(0.1);
            const QImage picture = ImageEngine::load(file, kSavePixels);
            reporter.checkCancelled();
            const QImage cut = ImageEngine::cutout(picture, crop);
            reporter.progress(0.8);
            reporter.checkCancelled();
            if (background) {
                if (const auto flat =
                        ImageEngine::draw(cut, QSizeF(cut.size()), std::nullopt, *background)) {
                    return writeResult(*flat, file, ImageFormat::jpeg(), 0.92, reporter);
                }
            }
            return writeResult(cut, file, ImageFormat::png(), 1, reporter);
        });
    };
}

} // namespace kestrova::ui
