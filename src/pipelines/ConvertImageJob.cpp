/*
 * Offers the image formats that can be written here and converts pictures with them. The name list
 * is built from the format table, so both agree on what is offered. A request becomes a single
 * job, which the engine then applies to each file in turn.
 */
#include "ConvertImageJob.h"

namespace fs = std::filesystem;

namespace kestrova::pipelines {

const std::vector<std::pair<std::string, ImageFormat>>& ConvertImageOptions::formats() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::pair<std::string, ImageFormat>> table = [] {
        const std::vector<std::pair<std::string, ImageFormat>> all = {
            {"jpg", ImageFormat::jpeg()},  {"png", ImageFormat::png()},
            {"heic", ImageFormat::heic()}, {"webp", ImageFormat::webp()},
            {"tiff", ImageFormat::tiff()}, {"gif", ImageFormat::gif()},
            {"bmp", ImageFormat::bmp()}};
        std::vector<std::pair<std::string, ImageFormat>> result;
        // The outer loop runs over the named list, so the result keeps that order whatever order
        // the writable formats come in.
        for (const auto& entry : all) {
            for (const ImageFormat& writable : ImageFormat::writable()) {
                if (writable == entry.second) {
                    result.push_back(entry);
                    break;
                }
            }
        }
        return result;
    }();
    return table;
}

std::vector<std::string> ConvertImageOptions::formatNames() {
    std::vector<std::string> names = {"same"};
    for (const auto& [name, format] : formats()) {
        names.push_back(name);
    }
    return names;
}

ImageJob ConvertImageRequest::job() const {
    ImageJob job;
    job.format = format;
    job.quality = quality;
    job.maxLongEdge = maxLongEdge;
    job.keepMetadata = keepMetadata;
    // Without compress, the suffix and size rule keep the defaults of ImageJob.
    if (compress) {
        job.suffix = "compressed";
        job.sizeRule = SizeRule::NeverBigger;
    }
    return job;
}

std::vector<fs::path> convertImages(const ConvertImageRequest& request, Reporter& reporter) {
    const ImageJob job = request.job();
    return reporter.each(request.files, [&](const fs::path& file, size_t) {
        fs::path output = ImageEngine::process(file, job, reporter);
        reporter.progress(1);
        return output;
    });
}

} // namespace kestrova::pipelines
