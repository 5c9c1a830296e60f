/*
 * Keeps the resize options and derives from them the page's texts and the request of a run.
 * preview() and run() both go through request(), so the size line rests on the same option values
 * as the job. The option fields are plain members that signal nothing: whoever changes one must
 * refresh the page, while changed() reports only the first picture's size being cleared or read.
 */
#include "ResizeImageModel.h"

#include "core/QtStrings.h"
#include "photo/ImageEngine.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

ResizeImageModel::ResizeImageModel(SizeReader readSize, QObject* parent)
    : QObject(parent),
      m_readSize(readSize ? std::move(readSize) : SizeReader(&ImageEngine::pixelSize)) {}

void ResizeImageModel::setFiles(const std::vector<fs::path>& files) {
    std::optional<fs::path> first;
    if (!files.empty()) {
        first = files.front();
    }
    // The old size goes at once, so the preview line can't pair a new picture with the size of the
    // one before.
    if (first != m_first) {
        m_first = first;
        m_firstSize.reset();
        emit changed();
    }
    if (!first) {
        m_loads.forget();
        return;
    }
    // The read starts even when the first file is the same; its known size stays in use until the
    // new one arrives. The worker gets copies of the reader and path and doesn't touch the model.
    m_loads.start<std::optional<QSizeF>>(
        [read = m_readSize, file = *first](std::stop_token) { return read(file); },
        [this, file = *first](std::optional<QSizeF> size) {
            // A size that arrives after another file became first is dropped.
            if (m_first == file) {
                m_firstSize = size;
                emit changed();
            }
        });
}

QString ResizeImageModel::presetLabel(const Preset& preset) {
    return QStringLiteral("%1: %2×%3")
        .arg(qstring(preset.label))
        .arg(preset.value.width)
        .arg(preset.value.height);
}

void ResizeImageModel::applyPreset(const Preset& preset) {
    width = preset.value.width;
    height = preset.value.height;
}

QString ResizeImageModel::runTitle(size_t files) {
    return files < 2 ? QStringLiteral("Resize Image")
                     : QStringLiteral("Resize %1 Images").arg(files);
}

std::optional<QString> ResizeImageModel::preview() const {
    // There is no line until the size is read, nor in KB mode, where the options limit the file
    // size instead of naming a pixel size.
    if (!m_firstSize || mode == ResizeMode::KB) {
        return std::nullopt;
    }
    // The request carries no files, since only its options are needed to work out the target.
    const auto target = ImageEngine::targetSize(*m_firstSize, request({}).job());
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
    // The fraction is cut off, not rounded: 99.9 reads "99%".
    return QString::number(static_cast<int64_t>(std::trunc(percent))) + QLatin1Char('%');
}

pipelines::ResizeImageRequest ResizeImageModel::request(std::vector<fs::path> files) const {
    pipelines::ResizeImageRequest request;
    request.files = std::move(files);
    request.mode = mode;
    request.width = width;
    request.height = height;
    request.percent = percent;
    request.quality = quality;
    // The KB field goes down to 0, so the limit is raised here: with a least value of 5, an entry
    // of 2 is sent as 5.
    request.maxKB = std::max(kb, int(Options::maxKB.min));
    // At 0 the request's own minKB is left untouched, which means no minimum.
    if (minKB >= 1) {
        request.minKB = minKB;
    }
    return request;
}

void ResizeImageModel::run(ToolSession& session) const {
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::resizeImages(request, reporter);
    });
}

} // namespace kestrova::ui::tools
