#pragma once
// What the Change Volume page shows and runs, without widgets: the mode, the gain and the
// limiter switch, and the title, readouts, edit and result suffix derived from them.

#include "core/AppStore.h"
#include "media/audio/AudioEdit.h"

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace kestrova::ui {

struct BoostVolumeModel {
    enum class Mode { boost, peak, podcast };
    static constexpr std::array<Mode, 3> allModes{Mode::boost, Mode::peak, Mode::podcast};
    // The label of a mode, which is also its raw value.
    static QString label(Mode mode);
    // Exactly the three labels; anything else gives none.
    static std::optional<Mode> modeFromLabel(const QString& label);

    static constexpr int minGain = -12; // dB, the slider's whole-decibel range
    static constexpr int maxGain = 20;

    Mode mode = Mode::boost;
    double gain = 6; // dB, used in the boost mode only
    bool limiter = true;

    QString runTitle(size_t fileCount) const;
    // "+6 dB" beside the slider.
    QString gainText() const;
    // The line under the slider: the loudness factor, "Quieter." or "No change.".
    QString explanation() const;
    // The text that explains the peak and podcast modes; none in the boost mode.
    std::optional<QString> modeText() const;
    AudioEdit edit() const;
    std::string suffix() const;
    // Changes every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui
