#pragma once
// What the Convert Audio and Extract Audio page shows and runs, without widgets: the
// chosen format and quality, and the run title, rule and description derived from them.

#include "core/AppStore.h"
#include "media/audio/AudioFormat.h"

#include <QString>

namespace kestrova::ui {

struct AudioConvertModel {
    ToolID tool = ToolID::convertAudio; // convertAudio or extractAudio
    AudioFormat format = AudioFormat::m4a;
    int bitrate = 192000; // bits per second; kept while a lossless format hides the picker

    QString runTitle(size_t fileCount) const;
    bool canRun() const;
    bool showsBitrate() const;
    // The one-line description of the chosen format.
    QString description() const;
    // Converts every file of the session in turn with the options as they are now. Does
    // nothing without files.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui
