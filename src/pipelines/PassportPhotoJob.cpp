/*
 * Turns one portrait into a passport photo JPEG and, if asked, a print sheet made from that same
 * rendered photo. The portrait is prepared, or taken ready-made from the request, then rendered
 * over the chosen background and saved under a name built from the spec's id. Both writers fill a
 * pending file's temporary path and commit it last, so an exception during the write never reaches
 * the commit.
 */
#include "PassportPhotoJob.h"

#include "core/KestrovaError.h"
#include "core/Output.h"

#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

namespace {

fs::path writePhoto(const QImage& photo, const fs::path& source, const std::string& suffix,
                    Reporter& reporter) {
    PendingFile pending(Output::url(source, suffix, "jpg", reporter.context()));
    ImageEngine::write(photo, pending.tempPath(), ImageFormat::jpeg(), 0.95, nullptr,
                       PassportSpec::dpi);
    return pending.commit();
}

// The photo as the best quality JPEG under `kb` KB.
fs::path writeUnder(const QImage& photo, int kb, const fs::path& source, const std::string& suffix,
                    Reporter& reporter) {
    // Encoding comes before the pending file exists, so a failure to fit the limit leaves nothing
    // pending.
    const std::string bytes = ImageEngine::jpeg(photo, kb, PassportSpec::dpi);
    PendingFile pending(Output::url(source, suffix, "jpg", reporter.context()));
    Output::writeBytes(pending.tempPath(), bytes, pending.finalPath().filename().string());
    return pending.commit();
}

} // namespace

QColor colorOf(PassportBackground background) {
    switch (background) {
    // White leaves the switch for the final return, which also answers a value outside the enum.
    case PassportBackground::white:
        break;
    case PassportBackground::offWhite:
        return QColor::fromRgbF(0.96f, 0.96f, 0.95f);
    case PassportBackground::lightGrey:
        return QColor::fromRgbF(0.9f, 0.9f, 0.9f);
    case PassportBackground::lightBlue:
        return QColor::fromRgbF(0.82f, 0.89f, 0.97f);
    }
    return QColor::fromRgbF(1, 1, 1);
}

std::string PassportPhotoRequest::suffix() const {
    std::string id = spec.id;
    // Only ASCII a to z change; digits and hyphens stay, so "us" gives "passport US".
    for (char& c : id) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return "passport " + id;
}

std::vector<fs::path> makePassportPhoto(const PassportPhotoRequest& request, Reporter& reporter) {
    const QSizeF size = request.spec.pixelSize();
    // Checked on whole pixels before the portrait is prepared, so an impossible size costs no
    // preparation.
    if (!ImageEngine::canvasAllowed(std::round(size.width()), std::round(size.height()))) {
        throw KestrovaError("Couldn't make a photo of this size. Choose a smaller size.");
    }
    const PassportMaker::Prepared prepared =
        request.prepared ? *request.prepared : PassportMaker::prepare(request.file);
    reporter.checkCancelled();
    const auto photo = PassportMaker::render(prepared, request.spec, colorOf(request.background),
                                             request.zoom, request.shift);
    if (!photo) {
        throw KestrovaError("Couldn't make the photo. Use a clear, front-facing photo with the "
                            "whole head visible.");
    }
    reporter.checkCancelled();
    const std::string suffix = request.suffix();
    std::vector<fs::path> outputs;
    // Tests whether a limit is present, not its value: a limit of 0 would still go to writeUnder,
    // so "any size" must be left empty.
    if (request.maxKB) {
        outputs.push_back(writeUnder(*photo, *request.maxKB, request.file, suffix, reporter));
    } else {
        outputs.push_back(writePhoto(*photo, request.file, suffix, reporter));
    }
    reporter.progress(0.5);
    // The sheet is skipped for pixel sizes, and a null sheet is no error: the photo is then
    // returned alone. The file-size limit applies to the photo, not the sheet.
    if (request.sheet && !request.spec.isPixels()) {
        reporter.checkCancelled();
        if (const auto sheet = PassportMaker::sheet(*photo)) {
            outputs.push_back(writePhoto(*sheet, request.file, suffix + " 6x4 sheet", reporter));
        }
    }
    return outputs;
}

std::vector<std::string> PassportPhotoOptions::countryIds() {
    std::vector<std::string> ids;
    for (const PassportSpec& spec : PassportSpec::all()) {
        ids.push_back(spec.id);
    }
    return ids;
}

std::string PassportPhotoOptions::countryHelp() {
    std::string text = "Default us. ";
    bool first = true;
    for (const PassportSpec& spec : PassportSpec::all()) {
        // The separator goes before every entry but the first, so the text has no trailing "; ".
        text += (first ? "" : "; ") + spec.id + " = " + spec.name + " " + spec.sizeLabel();
        first = false;
    }
    return text;
}

} // namespace kestrova::pipelines
