#include "ConvertImageJob.h"

namespace fs = std::filesystem;

namespace kestrova::ToolJobs {

ImageJob ConvertImageRequest::job() const {
    ImageJob job;
    job.format = format;
    job.quality = quality;
    job.maxLongEdge = maxLongEdge;
    job.keepMetadata = keepMetadata;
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

} // namespace kestrova::ToolJobs
