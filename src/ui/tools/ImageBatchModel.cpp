/*
 * Derives what the batch image page displays, and the conversion job it starts, from the tool and
 * the current option values. The tool is fixed at construction and decides the format choices, the
 * titles and whether the request compresses. The options are public fields read afresh by each
 * method, so the view writes a field and then asks again for titles, notes and visibility.
 */
#include "ImageBatchModel.h"

namespace kestrova::ui::tools {

ImageBatchModel::ImageBatchModel(ToolID tool) : format(ImageFormat::jpeg()), m_tool(tool) {
    appear();
}

void ImageBatchModel::appear() {
    // The other tools keep their choices from one showing to the next. The size limit and the
    // metadata switch are not reset for Compress either.
    if (isCompress()) {
        format.reset();
        quality = Options::compressQuality;
    }
}

std::vector<std::optional<ImageFormat>> ImageBatchModel::formatChoices() const {
    std::vector<std::optional<ImageFormat>> choices;
    if (isCompress()) {
        choices.emplace_back(std::nullopt);
    }
    for (const ImageFormat& writable : ImageFormat::writable()) {
        // HEIC to JPG offers just JPEG and PNG, in the order writable() lists them; the other
        // tools offer the full list.
        if (m_tool != ToolID::heicToJPG || writable == ImageFormat::jpeg() ||
            writable == ImageFormat::png()) {
            choices.emplace_back(writable);
        }
    }
    return choices;
}

QString ImageBatchModel::formatTitle(const std::optional<ImageFormat>& format) {
    return format ? QString::fromStdString(format->title) : QStringLiteral("Same as original");
}

const std::vector<MaxEdgeChoice>& ImageBatchModel::maxEdgeChoices() {
    static const std::vector<MaxEdgeChoice> choices = {
        {QStringLiteral("Keep dimensions"), 0},    {QStringLiteral("4000 px"), 4000},
        {QStringLiteral("2560 px"), 2560},         {QStringLiteral("1920 px (web)"), 1920},
        {QStringLiteral("1280 px (email)"), 1280}, {QStringLiteral("800 px"), 800}};
    return choices;
}

QString ImageBatchModel::runTitle(size_t files) const {
    const QString count = QString::number(files);
    if (isCompress()) {
        return files < 2 ? QStringLiteral("Compress Image")
                         : QStringLiteral("Compress %1 Images").arg(count);
    }
    if (files < 2) {
        return QStringLiteral("Convert to ") + formatTitle(format);
    }
    return m_tool == ToolID::heicToJPG ? QStringLiteral("Convert %1 Photos").arg(count)
                                       : QStringLiteral("Convert %1 Images").arg(count);
}

bool ImageBatchModel::showsQuality() const {
    // Without a chosen format the files keep their own, which may be lossy, so the slider stays.
    return !format || format->lossy;
}

std::optional<QString> ImageBatchModel::pngNote() const {
    if (isCompress() && !format) {
        return QStringLiteral(
            "PNGs only get smaller when resized. Pick JPG, HEIC or WebP for big savings.");
    }
    return std::nullopt;
}

std::optional<QString> ImageBatchModel::jpgNote() const {
    if (format == ImageFormat::jpeg()) {
        return QStringLiteral("Transparent areas become white in JPG.");
    }
    return std::nullopt;
}

pipelines::ConvertImageRequest
ImageBatchModel::request(std::vector<std::filesystem::path> files) const {
    pipelines::ConvertImageRequest request;
    request.files = std::move(files);
    request.format = format;
    request.quality = quality;
    // Zero leaves the limit unset, which is how "Keep dimensions" reaches the job.
    if (maxEdge >= 1) {
        request.maxLongEdge = maxEdge;
    }
    request.keepMetadata = keepMetadata;
    request.compress = isCompress();
    return request;
}

void ImageBatchModel::run(ToolSession& session) const {
    // The request is built now and held by the job's function, so options changed while the job
    // runs do not affect it.
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::convertImages(request, reporter);
    });
}

} // namespace kestrova::ui::tools
