#include "ResizeImageModel.h"

#include "photo/ImageEngine.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui {

namespace fs = std::filesystem;

QString ResizePreset::label() const {
    return QStringLiteral("%1: %2×%3").arg(name).arg(width).arg(height);
}

ResizeImageModel::ResizeImageModel(SizeReader readSize, QObject* parent)
    : QObject(parent),
      m_readSize(readSize ? std::move(readSize) : SizeReader(&ImageEngine::pixelSize)) {}

void ResizeImageModel::setFiles(const std::vector<fs::path>& files) {
    std::optional<fs::path> first;
    if (!files.empty()) {
        first = files.front();
    }
    if (first != m_first) {
        m_first = first;
        m_firstSize.reset();
        emit changed();
    }
    if (!first) {
        m_loads.forget();
        return;
    }
    m_loads.start<std::optional<QSizeF>>(
        [read = m_readSize, file = *first](std::stop_token) { return read(file); },
        [this, file = *first](std::optional<QSizeF> size) {
            if (m_first == file) {
                m_firstSize = size;
                emit changed();
            }
        });
}

const std::vector<ResizePreset>& ResizeImageModel::presets() {
    static const std::vector<ResizePreset> table = {
        {QStringLiteral("Instagram post"), 1080, 1080},
        {QStringLiteral("Instagram portrait"), 1080, 1350},
        {QStringLiteral("Story / Reel"), 1080, 1920},
        {QStringLiteral("YouTube thumbnail"), 1280, 720},
        {QStringLiteral("X / Twitter"), 1600, 900},
        {QStringLiteral("LinkedIn banner"), 1584, 396},
        {QStringLiteral("Full HD"), 1920, 1080},
        {QStringLiteral("Profile photo"), 400, 400}};
    return table;
}

void ResizeImageModel::applyPreset(const ResizePreset& preset) {
    width = preset.width;
    height = preset.height;
}

QString ResizeImageModel::runTitle(size_t files) {
    return files < 2 ? QStringLiteral("Resize Image")
                     : QStringLiteral("Resize %1 Images").arg(files);
}

ImageResize ResizeImageModel::resize() const {
    return ImageResize{mode, std::max(width, 1), std::max(height, 1), percent};
}

std::optional<QString> ResizeImageModel::preview() const {
    if (!m_firstSize || mode == ResizeMode::KB) {
        return std::nullopt;
    }
    ImageJob job;
    job.resize = resize();
    const auto target = ImageEngine::targetSize(*m_firstSize, job);
    if (!target) {
        return std::nullopt;
    }
    const auto whole = [](double value) { return QString::number(static_cast<int64_t>(value)); };
    return whole(m_firstSize->width()) + QStringLiteral("×") + whole(m_firstSize->height()) +
           QStringLiteral(" → ") + whole(target->canvas.width()) + QStringLiteral("×") +
           whole(target->canvas.height());
}

std::optional<QString> ResizeImageModel::modeNote() const {
    switch (mode) {
    case ResizeMode::Fit:
        return QStringLiteral("Scales down (or up) to fit inside the box. Keeps the shape, no "
                              "cropping.");
    case ResizeMode::Fill:
        return QStringLiteral("Fills the box exactly and crops the edges that spill over.");
    case ResizeMode::Exact:
        return QStringLiteral("Forces the exact size, which can squash the picture.");
    case ResizeMode::KB:
        return QStringLiteral(
            "For upload forms and job or exam portals. Keeps as much quality and size as fits, "
            "saved as JPG. Forms that also refuse small files (e.g. “20–50 KB”) get a bigger "
            "picture or a padded file.");
    case ResizeMode::Percent:
        break;
    }
    return std::nullopt;
}

QString ResizeImageModel::percentReadout(double percent) {
    return QString::number(static_cast<int64_t>(std::trunc(percent))) + QLatin1Char('%');
}

ImageJob ResizeImageModel::job() const {
    ImageJob job;
    job.quality = quality;
    job.resize = resize();
    // The name keeps the numbers as typed, before the correction to at least 1.
    job.suffix = mode == ResizeMode::Percent
                     ? std::to_string(static_cast<int64_t>(std::trunc(percent))) + "%"
                     : std::to_string(width) + "x" + std::to_string(height);
    return job;
}

KBLimits ResizeImageModel::limits() const {
    KBLimits limits;
    limits.kb = std::max(kb, 5);
    if (minKB >= 1 && minKB < limits.kb) {
        limits.minKB = minKB;
    }
    return limits;
}

Job::Work ResizeImageModel::work(std::vector<fs::path> files, ResizeMode mode, ImageJob job,
                                 KBLimits limits) {
    return [files = std::move(files), mode, job = std::move(job), limits](Reporter& reporter) {
        return reporter.each(files, [&](const fs::path& file, size_t) {
            if (mode == ResizeMode::KB) {
                return ImageEngine::fitToKB(file, limits.kb, limits.minKB, false, reporter);
            }
            return ImageEngine::process(file, job, reporter);
        });
    };
}

} // namespace kestrova::ui
