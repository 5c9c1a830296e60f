/*
 * Runs one edit as planning followed by rendering, with the plan in the result handed from the
 * first step to the second. A request that brings its own plan goes straight to rendering with the
 * caller's reporter, while otherwise each step gets half of the progress range. Exceptions are not
 * caught here, so a failed step ends the job without a result.
 */
#include "pipelines/AIEditJob.h"

#include "core/KestrovaError.h"
#include "pipelines/EditRender.h"

#include <cmath>

namespace kestrova::pipelines {

std::vector<std::string> AIEditOptions::styleNames() {
    std::vector<std::string> names;
    for (const captions::CaptionStyle style : captions::allStyles()) {
        names.emplace_back(captions::rawValue(style));
    }
    return names;
}

namespace {

// The default look in the chosen style, or none.
std::optional<captions::CaptionLook> look(const AIEditRequest& request) {
    if (!request.captions) {
        return std::nullopt;
    }
    captions::CaptionLook look;
    look.style = *request.captions;
    return look;
}

} // namespace

void checkTarget(const std::optional<double>& seconds) {
    // The finite test is needed because infinity would pass the minimum alone; an absent target
    // passes, and exactly 5 is accepted.
    if (seconds && !(std::isfinite(*seconds) && *seconds >= AIEditOptions::target.min)) {
        throw KestrovaError("The target length must be a number of seconds, at least 5.");
    }
}

AIEditResult editVideo(const AIEditRequest& request, Reporter& reporter) {
    AIEditResult result;
    // This branch comes first, so a supplied plan is rendered even if planOnly is set or its cut
    // list is empty, and targetSeconds is not checked.
    if (request.plan) {
        result.plan = *request.plan;
        result.files = pipelines::renderEdit(request.file, result.plan, look(request),
                                             request.language, reporter);
        return result;
    }
    checkTarget(request.targetSeconds);
    {
        // The inner block ends the planning slice before the rendering slice is created.
        const auto planning = Reporter::slice(reporter, 0, 0.5);
        result.plan = pipelines::planEdit(request.file, request.language,
                                          {.minPause = request.pause,
                                           .fillers = request.fillers,
                                           .retakes = request.retakes,
                                           .targetLength = request.targetSeconds,
                                           .instruction = request.instruction},
                                          *planning);
    }
    // Leaving here keeps files empty, which callers must expect even when planOnly is false.
    if (request.planOnly || result.plan.cuts.empty()) {
        return result;
    }
    const auto rendering = Reporter::slice(reporter, 0.5, 1);
    result.files = pipelines::renderEdit(request.file, result.plan, look(request), request.language,
                                         *rendering);
    return result;
}

} // namespace kestrova::pipelines
