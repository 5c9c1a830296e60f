/*
 * Runs the automatic edit of a talking video and reports it in one of three ways: a text listing
 * of the planned cuts, a short message that nothing needs cutting, or the saved files with a
 * one-line summary. The handler gathers the request and calls the job once; the two text helpers
 * only format the EditPlan that comes back.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/MediaFacts.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/AIEditJob.h"

namespace kestrova::agent {

namespace {

using EditOptions = pipelines::AIEditOptions;
using pipelines::EditPlan;

// "4 cuts: 2:14.5 → 1:58.0."
std::string noteLine(const EditPlan& plan) {
    return std::to_string(plan.cuts.size()) + " cuts: " + MediaFacts::clock(plan.duration) + " → " +
           MediaFacts::clock(plan.kept()) + ".";
}

// The note, one line per cut, then how to make the video or keep some of the cuts.
std::string planListing(const EditPlan& plan) {
    std::string text = noteLine(plan);
    std::vector<SecondsRange> ranges;
    for (const pipelines::EditCut& cut : plan.cuts) {
        text += "\n" + asciiLower(std::string(pipelines::rawValue(cut.kind))) + " " +
                oneDecimal(cut.range.lower) + "–" + oneDecimal(cut.range.upper) +
                (cut.text.empty() ? "" : ": " + cut.text);
        // The ranges are copied aside while the lines are written, because the remove list below
        // is built from merged ranges and can have fewer entries than there are lines.
        ranges.push_back(cut.range);
    }
    std::string remove;
    for (const SecondsRange& range : pipelines::merged(std::move(ranges))) {
        // Builds the inside of a list that can be pasted into a cut_video call: ranges 1.5 to 3.2
        // and 10.4 to 12.5 give "[1.5, 3.2], [10.4, 12.5]".
        remove += std::string(remove.empty() ? "" : ", ") + "[" + oneDecimal(range.lower) + ", " +
                  oneDecimal(range.upper) + "]";
    }
    return text +
           "\nTo make the video, run ai_edit_video again without plan_only. If the person wants "
           "to keep some of these, cut_video with remove = [" +
           remove + "] minus those.";
}

// The input is prepared before any other argument is read; every argument, captions
// included, is checked before the long planning starts.
AgentResult aiEditVideo(const Args& args, Reporter& reporter) {
    pipelines::AIEditRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.language = args.read(CommonOptions::language);
    request.pause = args.read(EditOptions::pause);
    request.fillers = args.read(EditOptions::fillers);
    request.retakes = args.read(EditOptions::retakes);
    request.targetSeconds = args.read(EditOptions::target);
    request.instruction = args.read(EditOptions::instruction).value_or("");
    request.planOnly = args.read(EditOptions::planOnly);
    // Captions are set only when the call names them; otherwise request.captions keeps its own
    // default. Highlight is just the fallback handed to choice.
    if (const std::string key(EditOptions::captions.name); args.has(key)) {
        request.captions = args.choice(key, styleNames(), captions::CaptionStyle::Highlight);
    }
    const pipelines::AIEditResult made = pipelines::editVideo(request, reporter);
    // Tested before the empty-plan case, so a plan_only call gets the listing even when there are
    // no cuts; its first line then starts with "0 cuts:".
    if (request.planOnly) {
        return AgentResult{planListing(made.plan), std::nullopt};
    }
    // With no cuts the reply is this text alone, and made.files is not reported.
    if (made.plan.cuts.empty()) {
        return AgentResult{"Nothing to cut: no long pauses, fillers or retakes found.",
                           std::nullopt};
    }
    return AgentResult::saved(made.files, noteLine(made.plan), false);
}

} // namespace

std::vector<AgentTool> editTools() {
    return {toolOf<EditOptions>(
        "Clean up a talking video: Kestrova finds and cuts long pauses, “um/uh” fillers and "
        "retakes, optionally down to a target length. plan_only lists the cuts without making a "
        "video, to show the person first.",
        aiEditVideo)};
}

} // namespace kestrova::agent
