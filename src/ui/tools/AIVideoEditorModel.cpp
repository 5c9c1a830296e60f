/*
 * Turns the page's choices into one AI edit request and starts it as the session's job. Whether a
 * plan is present decides which run comes next: without one the request carries the search
 * settings and is marked plan-only, with one it carries the reviewed plan and, if asked, a caption
 * style. run() is const and hands the found plan to its callback, so the caller has to store it
 * here before the next run can make the video. The functions at the end only format a plan's
 * figures for display.
 */
#include "AIVideoEditorModel.h"

#include "SpokenLanguageSetting.h"
#include "core/Format.h"
#include "core/QtStrings.h"

#include <algorithm>

namespace kestrova::ui::tools {

AIVideoEditorModel::AIVideoEditorModel() : language(SpokenLanguageSetting::saved()) {}

void AIVideoEditorModel::setLanguage(const std::string& id) {
    language = id;
    SpokenLanguageSetting::save(id);
}

QString AIVideoEditorModel::targetLabel(int seconds) {
    return seconds > 0 ? QString::number(seconds) + QStringLiteral(" s") : QStringLiteral("Off");
}

QString AIVideoEditorModel::runTitle() const {
    return plan ? QStringLiteral("Make Edited Video") : QStringLiteral("Find Cuts");
}

// Finding cuts needs nothing from the model, but making the video needs at least one cut switched
// on. A plan with an empty list therefore gives false too.
bool AIVideoEditorModel::canRun() const {
    return !plan || std::ranges::any_of(plan->cuts, &pipelines::EditCut::enabled);
}

void AIVideoEditorModel::setAll(bool enabled) {
    if (plan) {
        for (pipelines::EditCut& cut : plan->cuts) {
            cut.enabled = enabled;
        }
    }
}

pipelines::AIEditRequest AIVideoEditorModel::request(const std::filesystem::path& file) const {
    pipelines::AIEditRequest request;
    request.file = file;
    request.language = SpeechLanguage::byID(language);
    if (plan) {
        request.plan = plan;
        if (addCaptions) {
            request.captions = captionStyle;
        }
        // The search settings stay at their defaults here, since the plan already holds what they
        // led to.
        return request;
    }
    request.pause = pause;
    request.fillers = fillers;
    request.retakes = retakes;
    if (target > 0) {
        request.targetSeconds = double(target);
    }
    request.instruction = instruction;
    request.planOnly = true;
    return request;
}

void AIVideoEditorModel::run(ToolSession& session, std::function<void(Plan)> found) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    // The request is built now and moved into the job by value, so changes made on the page while
    // it runs don't reach it.
    session.job().start(
        {file},
        [request = request(file), found = std::move(found)](Reporter& reporter) -> Job::Files {
            pipelines::AIEditResult result = pipelines::editVideo(request, reporter);
            // Only a search reports a plan; a run that was given one just returns its files.
            if (!request.plan) {
                found(std::move(result.plan));
            }
            return result.files;
        });
}

namespace PlanTexts {

QString lengths(const pipelines::EditPlan& plan) {
    return qstring(Format::time(plan.duration)) + QStringLiteral(" → ") +
           qstring(Format::time(plan.kept()));
}

QString cutsOn(const pipelines::EditPlan& plan) {
    const auto on = std::ranges::count_if(plan.cuts, &pipelines::EditCut::enabled);
    return QStringLiteral("%1 of %2 cuts on").arg(on).arg(plan.cuts.size());
}

QString start(const pipelines::EditCut& cut) {
    return qstring(Format::time(cut.range.lower));
}

QString length(const pipelines::EditCut& cut) {
    return QStringLiteral("−") + qstring(Format::decimals(cut.length(), 1)) + QStringLiteral(" s");
}

QString kind(const pipelines::EditCut& cut) {
    return qstring(pipelines::rawValue(cut.kind));
}

} // namespace PlanTexts

} // namespace kestrova::ui::tools
