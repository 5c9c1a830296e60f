#pragma once
// What the shorts maker page shows and runs, without widgets: the settings, the moments under
// review (which to make, each with its hook title), the run titles, and the runs (finding the
// moments, then making the ticked ones; or both in one run) through the shorts job.

#include "core/AppStore.h"
#include "pipelines/ShortsJob.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

// One proposed moment: the clip, the hook title shown on it (empty: none) and whether it
// becomes a short.
struct MomentChoice {
    pipelines::Clip clip;
    std::string hook;
    bool include = false;
};

struct ShortsMakerModel {
    using Options = pipelines::ShortsOptions;
    static constexpr std::array<int, 5> lengths{15, 30, 45, 60, 90};

    std::string language;
    int count = int(Options::count.initial);
    double length = double(Options::length.initial);
    captions::CaptionLook look = captions::CaptionLook::vertical(captions::CaptionStyle::Hustle);
    bool follow = Options::follow.initial;
    bool hooks = Options::aiHooks.initial;
    bool metadata = Options::metadata.initial;
    bool choose = true; // review the moments before making them
    // Present while the person chooses.
    std::optional<std::vector<MomentChoice>> moments;

    ShortsMakerModel();
    void setLanguage(const std::string& id);

    // The proposed clips (in time order) as the list to review: the `count` best scored
    // ticked (the earlier one of equal scores first), in the clips' order.
    static std::vector<MomentChoice> choices(std::vector<pipelines::Clip> clips, int count);
    // "1:05–1:37 · 32 s".
    static QString timeLine(const SecondsRange& range);

    int ticked() const;
    QString runTitle() const;
    bool canRun() const;
    // The request of a run that makes shorts: the ticked moments while choosing, else the
    // job's own pick. Hook titles only with the writer there (`writer`).
    pipelines::ShortsRequest request(const std::filesystem::path& file, bool writer) const;
    // Starts the next run on the first file. A find step hands its list to `found` (from the
    // job's thread, before the run ends) and makes nothing.
    void run(ToolSession& session, bool writer,
             std::function<void(std::vector<MomentChoice>)> found) const;
};

} // namespace kestrova::ui::tools
