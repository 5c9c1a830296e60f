#pragma once
// What the AI video editor page shows and runs, without widgets: what to look for, the plan
// under review with its switches, the captions of the edited video, the texts of the plan
// list, and the two runs (finding the cuts, then making the edited video) through the one
// AI edit job.

#include "core/AppStore.h"
#include "pipelines/AIEditJob.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace kestrova::ui::tools {

struct AIVideoEditorModel {
    using Options = pipelines::AIEditOptions;
    using Plan = pipelines::EditPlan;
    // The pause lengths offered, and the lengths to shorten to (0: off).
    static constexpr std::array<Choice<double>, 3> pauses{{{"snappy", "0.4 s (snappy)", 0.4},
                                                           {"natural", "0.7 s (natural)", 0.7},
                                                           {"gentle", "1.2 s (gentle)", 1.2}}};
    static constexpr std::array<int, 6> targets{0, 15, 30, 45, 60, 90};

    std::string language;
    double pause = Options::pause.initial;
    bool fillers = Options::fillers.initial;
    bool retakes = Options::retakes.initial;
    int target = 0; // seconds; 0 keeps any length
    std::string instruction;
    // Present while the person reviews the cuts.
    std::optional<Plan> plan;
    bool addCaptions = false;
    captions::CaptionStyle captionStyle = captions::CaptionStyle::Highlight;

    AIVideoEditorModel();
    void setLanguage(const std::string& id);
    // "Off", "15 s" …
    static QString targetLabel(int seconds);

    QString runTitle() const;
    bool canRun() const;
    // Every cut switched on or off.
    void setAll(bool enabled);

    // The request of the next run: finding the cuts, or making the reviewed plan.
    pipelines::AIEditRequest request(const std::filesystem::path& file) const;
    // Starts the next run on the first file; a plan found is handed to `found` (from the
    // job's thread, before the run ends).
    void run(ToolSession& session, std::function<void(Plan)> found) const;
};

// The plan list's texts.
namespace PlanTexts {
// "3:12 → 2:40": the length and what the switched-on cuts leave.
QString lengths(const pipelines::EditPlan& plan);
// "3 of 5 cuts on".
QString cutsOn(const pipelines::EditPlan& plan);
// "1:05".
QString start(const pipelines::EditCut& cut);
// "−0.8 s".
QString length(const pipelines::EditCut& cut);
QString kind(const pipelines::EditCut& cut);
} // namespace PlanTexts

} // namespace kestrova::ui::tools
