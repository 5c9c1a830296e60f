/*
 * Resizes pictures to a box or a percentage through one ImageJob shared by all files, or to a size
 * in KB through fitToKB, which takes its limits straight from the request.
 */
#include "ResizeImageJob.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

ImageJob ResizeImageRequest::job() const {
    ImageJob job;
    job.quality = quality;
    job.resize = ImageResize{mode, std::max(width, 1), std::max(height, 1), percent};
    // The percentage is cut towards zero for the name only: 62.5 gives "62%" while the resize
    // still gets 62.5.
    job.suffix = mode == ResizeMode::Percent
                     ? std::to_string(static_cast<int64_t>(std::trunc(percent))) + "%"
                     : std::to_string(width) + "x" + std::to_string(height);
    return job;
}

std::optional<int> ResizeImageRequest::minimum() const {
    // With maxKB at 50, a minKB of 20 is kept, while 0 or 50 gives no minimum.
    if (minKB && *minKB >= 1 && *minKB < maxKB) {
        return minKB;
    }
    return std::nullopt;
}

std::vector<fs::path> resizeImages(const ResizeImageRequest& request, Reporter& reporter) {
    const ImageJob job = request.job();
    return reporter.each(request.files, [&](const fs::path& file, size_t) {
        if (request.mode == ResizeMode::KB) {
            return ImageEngine::fitToKB(file, request.maxKB, request.minimum(), reporter);
        }
        return ImageEngine::process(file, job, reporter);
    });
}

} // namespace kestrova::pipelines
