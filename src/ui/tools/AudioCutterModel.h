#pragma once
// What the Cut Audio page shows and runs, without widgets: the selection over the read
// sound, the fades, format and quality, the title, rule and note derived from them, and the
// cut job they fill.

#include "core/AppStore.h"
#include "pipelines/CutAudioJob.h"

#include <QString>

#include <optional>

namespace kestrova::ui::tools {

struct AudioCutterModel {
    using Options = pipelines::CutAudioOptions;
    static constexpr double minLength = 0.1; // seconds, the shortest selection

    struct Bounds {
        double lower = 0;
        double upper = 0;
    };

    double duration = 0; // seconds of the read sound; 0 until the preview has read it
    double start = 0;    // the selection, in seconds
    double end = 0;
    bool fadeIn = Options::fadeIn.initial;
    bool fadeOut = Options::fadeOut.initial;
    AudioFormat format = Options::pageFormat;
    int64_t kbps = Options::bitrate.initial;

    bool isRingtone() const { return format == AudioFormat::m4r; }
    QString runTitle() const;
    bool canRun() const;
    // "Saves 0:12.5" once the sound is read.
    std::optional<QString> note() const;
    bool showsBitrate() const;
    // The install hint shown with the ringtone format.
    std::optional<QString> ringtoneHint() const;

    // A new duration (a read file, or 0 while another loads) selects the whole sound.
    void setDuration(double seconds);
    // Choosing the ringtone format shortens a longer selection to 40 s.
    void setFormat(AudioFormat chosen);
    // The longest selection the timeline's grips allow.
    std::optional<double> maxLength() const;
    // What the Start and End fields accept; a sound shorter than 0.1 s gets an End range
    // that collapses onto its duration.
    Bounds startBounds() const;
    Bounds endBounds() const;
    // Set one end of the selection, held within its field's bounds.
    void setStart(double seconds);
    void setEnd(double seconds);

    pipelines::CutAudioRequest request(std::filesystem::path file) const;
    // Cuts the session's first file with the options as they are now. Does nothing without
    // files.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
