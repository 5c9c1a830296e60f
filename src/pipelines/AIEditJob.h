#pragma once
// AI video editor: a talk planned into cuts (long pauses, fillers, retakes, optionally what
// the person asks to remove and what must go to fit a length), then rendered without them,
// with captions burned in when asked. Run on a worker thread.

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "pipelines/EditPlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct AIEditOptions {
    static constexpr ToolRecord record{"ai_edit_video",
                                       ToolID::aiVideoEditor,
                                       "AI video editor",
                                       "Clean up a talk (ums, pauses, retakes) or shorten it",
                                       " (plan_only to show the cuts first)",
                                       ToolFamily::ai,
                                       RouteLine::edit,
                                       1};
    static constexpr NumberOption pause{
        "pause",
        "Shorten pauses longer than",
        0.7,
        0.2,
        3.0,
        "Shorten pauses longer than this many seconds: 0.4 snappy, 0.7 natural (default), 1.2 "
        "gentle."};
    static constexpr BoolOption fillers{"fillers", "Cut “um”, “uh” and similar fillers", true,
                                        "Cut um/uh. Default true."};
    static constexpr BoolOption retakes{"retakes",
                                        "Cut retakes and repeated words (false starts, “I I…”)",
                                        true, "Cut retakes and repeated words. Default true."};
    static constexpr FloorNumberOption target{
        "target_seconds", "", 5,
        "Also cut down to about this length (on-device AI picks what to drop)."};
    static constexpr TextOption instruction{
        "instruction",
        "Something specific to remove, e.g. \"the part about pricing\" (on-device AI)."};
    static constexpr BoolOption planOnly{
        "plan_only", "", false, "Return the planned cuts without making a video. Default false."};
    // The caption styles by their names, in declaration order.
    static std::vector<std::string> styleNames();
    static constexpr TextOption captions{OptionNames::captions,
                                         "Also burn captions into the edited video in this style.",
                                         &styleNames};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, pause, fillers, retakes,
                        target, instruction, planOnly, captions);
    }
};

struct AIEditRequest {
    std::filesystem::path file; // read by the media layer as it is
    SpeechLanguage language{"en-US"};
    double pause = AIEditOptions::pause.initial;
    bool fillers = AIEditOptions::fillers.initial;
    bool retakes = AIEditOptions::retakes.initial;
    std::optional<double> targetSeconds{}; // none = keep any length
    std::string instruction{};
    bool planOnly = AIEditOptions::planOnly.initial;
    // Burn captions in this style into the edited video; none = no captions.
    std::optional<captions::CaptionStyle> captions{};
    // A plan the person reviewed: rendered with its switches as they are, without planning
    // again (the planning fields are not used then).
    std::optional<pipelines::EditPlan> plan{};
};

struct AIEditResult {
    pipelines::EditPlan plan;
    // The edited video; none with `planOnly` or when the plan has no cuts.
    std::vector<std::filesystem::path> files{};
};

// Refuses a target length that is not a finite number of at least 5 seconds: "The target
// length must be a number of seconds, at least 5."
void checkTarget(const std::optional<double>& seconds);

// Checks the target, plans the edit on the first half of the bar and, unless only the plan
// is wanted or nothing is to be cut, renders it on the second half (the caption look is the
// default look in the chosen style). A reviewed plan in the request is rendered on the
// whole bar. Throws KestrovaError or Cancelled; nothing is left behind then.
AIEditResult editVideo(const AIEditRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
