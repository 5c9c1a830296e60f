/*
 * Loads each photo, cuts out its subject and writes one image per file, with cancellation checked
 * between the slow steps. A requested colour leads to a flattened JPEG, otherwise the cutout
 * becomes a PNG, and both are saved through writeCutout. fixedColor stands apart from that path
 * and maps a background choice to a colour.
 */
#include "RemoveBackgroundJob.h"

#include "core/Output.h"
#include "photo/ImageEngine.h"

namespace fs = std::filesystem;

namespace kestrova::pipelines {

namespace {

fs::path writeCutout(const QImage& picture, const fs::path& source, const ImageFormat& format,
                     double quality, Reporter& reporter) {
    // The image is written to the temporary path first, so a throw in write skips the commit.
    PendingFile pending(Output::url(source, "cutout", format.ext, reporter.context()));
    ImageEngine::write(picture, pending.tempPath(), format, quality);
    return pending.commit();
}

} // namespace

std::optional<QColor> fixedColor(CutoutBackground background) {
    switch (background) {
    case CutoutBackground::white:
        return QColor::fromRgbF(1, 1, 1);
    case CutoutBackground::black:
        return QColor::fromRgbF(0, 0, 0);
    case CutoutBackground::transparent:
    case CutoutBackground::custom:
        break;
    }
    // Transparent and custom both end here, so an empty result doesn't tell them apart.
    return std::nullopt;
}

std::vector<fs::path> removeBackgrounds(const RemoveBackgroundRequest& request,
                                        Reporter& reporter) {
    return reporter.each(request.files, [&](const fs::path& file, size_t) {
        reporter.progress(0.1);
        const QImage picture = ImageEngine::load(file, RemoveBackgroundOptions::savePixels);
        reporter.checkCancelled();
        const QImage cut = ImageEngine::cutout(picture, request.crop);
        reporter.progress(0.8);
        reporter.checkCancelled();
        // If draw gives no image, control drops out of this block and the cutout is saved as PNG.
        if (request.background) {
            if (const auto flat =
                    ImageEngine::draw(cut, QSizeF(cut.size()), std::nullopt, *request.background)) {
                return writeCutout(*flat, file, ImageFormat::jpeg(), 0.92, reporter);
            }
        }
        return writeCutout(cut, file, ImageFormat::png(), 1, reporter);
    });
}

} // namespace kestrova::pipelines
