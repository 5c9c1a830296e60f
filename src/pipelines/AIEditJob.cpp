#include "pipelines/AIEditJob.h"

#include "core/KestrovaError.h"
#include "pipelines/EditRender.h"

#include <cmath>

namespace kestrova::ToolJobs {

void checkTarget(const std::optional<double>& seconds) {
    if (seconds && !(std::isfinite(*seconds) && *seconds >= AIEditOptions::leastTarget)) {
        throw KestrovaError("The target length must be a number of seconds, at least 5.");
    }
}

AIEditResult editVideo(const AIEditRequest& request, Reporter& reporter) {
    checkTarget(request.targetSeconds);
    AIEditResult result;
    {
        const auto planning = Reporter::slice(reporter, 0, 0.5);
        result.plan = TavroPipelines::planEdit(request.file, request.language,
                                               {.minPause = request.pause,
                                                .fillers = request.fillers,
                                                .retakes = request.retakes,
                                                .targetLength = request.targetSeconds,
                                                .instruction = request.instruction},
                                               *planning);
    }
    if (request.planOnly || result.plan.cuts.empty()) {
        return result;
    }
    std::optional<captions::CaptionLook> look;
    if (request.captions) {
        look = captions::CaptionLook{};
        look->style = *request.captions;
    }
    const auto rendering = Reporter::slice(reporter, 0.5, 1);
    result.files =
        TavroPipelines::renderEdit(request.file, result.plan, look, request.language, *rendering);
    return result;
}

} // namespace kestrova::ToolJobs
