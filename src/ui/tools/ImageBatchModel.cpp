#include "ImageBatchModel.h"

#include "photo/ImageEngine.h"

namespace kestrova::ui {

ImageBatchModel::ImageBatchModel(ToolID tool) : format(ImageFormat::jpeg()), m_tool(tool) {
    appear();
}

void ImageBatchModel::appear() {
    if (isCompress()) {
        format.reset();
        quality = 0.70;
    }
}

std::vector<std::optional<ImageFormat>> ImageBatchModel::formatChoices() const {
    std::vector<std::optional<ImageFormat>> choices;
    if (isCompress()) {
        choices.emplace_back(std::nullopt);
    }
    for (const ImageFormat& writable : ImageFormat::writable()) {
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

ImageJob ImageBatchModel::job() const {
    ImageJob job;
    job.format = format;
    job.quality = quality;
    if (maxEdge >= 1) {
        job.maxLongEdge = maxEdge;
    }
    job.keepMetadata = keepMetadata;
    if (isCompress()) {
        job.suffix = "compressed";
        job.sizeRule = SizeRule::NeverBigger;
    }
    return job;
}

Job::Work ImageBatchModel::work(std::vector<std::filesystem::path> files, ImageJob job) {
    return [files = std::move(files), job = std::move(job)](Reporter& reporter) {
        return reporter.each(files, [&](const std::filesystem::path& file, size_t) {
            auto output = ImageEngine::process(file, job, reporter);
            reporter.progress(1);
            return output;
        });
    };
}

} // namespace kestrova::ui
