#pragma once
// What the Change Volume page shows and runs, without widgets: the mode, the gain and the
// limiter switch, the title and readouts derived from them, and the volume job they fill.

#include "core/AppStore.h"
#include "pipelines/VolumeJob.h"

#include <QString>

#include <optional>

namespace kestrova::ui::tools {

struct BoostVolumeModel {
    using Mode = pipelines::VolumeMode;
    using Options = pipelines::VolumeOptions;

    Mode mode = Options::mode.initial;
    double gain = Options::gain.initial; // dB, used in the boost mode only
    bool limiter = Options::limiter.initial;

    QString runTitle(size_t fileCount) const;
    // "+6 dB" beside the slider.
    QString gainText() const;
    // The line under the slider: the loudness factor, "Quieter." or "No change.".
    QString explanation() const;
    // The text that explains the peak and podcast modes; none in the boost mode.
    std::optional<QString> modeText() const;
    pipelines::VolumeRequest request(std::vector<std::filesystem::path> files) const;
    // Changes every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
