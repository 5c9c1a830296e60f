#pragma once
// The entries of the audio format and quality pickers that the audio pages share. QtCore
// only, so page models and tests read them without widgets.

#include "media/audio/AudioFormat.h"

#include <QString>

#include <vector>

namespace kestrova::ui {

struct FormatChoice {
    AudioFormat format;
    QString text;
};

// Every output format in picker order; the ringtone format only when `allowRingtone`.
std::vector<FormatChoice> formatChoices(bool allowRingtone = false);

struct BitrateChoice {
    int bitrate; // bits per second
    QString text;
};

// The quality entries of lossy formats, smallest first.
const std::vector<BitrateChoice>& bitrateChoices();

} // namespace kestrova::ui
