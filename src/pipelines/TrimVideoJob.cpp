/*
 * Turns the requested seconds into one range and hands it to one of two engine routines, as the
 * mode decides.
 */
#include "TrimVideoJob.h"

#include "media/video/VideoRecipes.h"

namespace kestrova::pipelines {

std::filesystem::path trimVideo(const TrimVideoRequest& request, Reporter& reporter) {
    const auto range = VideoEngine::TimeRange::seconds(request.start, request.end);
    if (request.mode == TrimMode::fast) {
        return VideoEngine::trimFast(request.file, range, reporter);
    }
    // Only the exact path needs the facts, so a fast trim never reads them here.
    const VideoEngine::VideoInfo info =
        request.info ? *request.info : VideoEngine::info(request.file, reporter.context());
    return VideoRecipes::trimExact(request.file, info, range, reporter);
}

} // namespace kestrova::pipelines
