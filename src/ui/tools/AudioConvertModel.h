#pragma once
// What the Convert Audio and Extract Audio page shows and runs, without widgets: the
// chosen format and quality, the run title, rule and description derived from them, and the
// convert job they fill.

#include "core/AppStore.h"
#include "pipelines/ConvertAudioJob.h"

#include <QString>

namespace kestrova::ui::tools {

struct AudioConvertModel {
    using Options = pipelines::ConvertAudioOptions;

    ToolID tool = ToolID::convertAudio; // convertAudio or extractAudio
    AudioFormat format = Options::format.initial;
    int64_t kbps = Options::bitrate.initial; // kept while a lossless format hides the picker

    QString runTitle(size_t fileCount) const;
    bool canRun() const;
    bool showsBitrate() const;
    // The one-line description of the chosen format.
    QString description() const;
    pipelines::ConvertAudioRequest request(std::vector<std::filesystem::path> files) const;
    // Converts every file of the session in turn with the options as they are now. Does
    // nothing without files.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
