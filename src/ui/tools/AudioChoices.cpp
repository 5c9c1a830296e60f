/*
 * Supplies the picker entries: the format list is filtered and built anew on each call, while the
 * bitrate list is one shared table.
 */
#include "AudioChoices.h"

namespace kestrova::ui {

std::vector<FormatChoice> formatChoices(bool allowRingtone) {
    std::vector<FormatChoice> choices;
    for (const AudioFormat format : AudioFormats::allCases) {
        if (format == AudioFormat::m4r && !allowRingtone) {
            continue;
        }
        choices.push_back({format, QString::fromUtf8(AudioFormats::title(format))});
    }
    return choices;
}

const std::vector<BitrateChoice>& bitrateChoices() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<BitrateChoice> choices = {
        {128000, QStringLiteral("128 kbps (small)")},
        {192000, QStringLiteral("192 kbps (great)")},
        {256000, QStringLiteral("256 kbps (best)")},
        {320000, QStringLiteral("320 kbps")},
    };
    return choices;
}

} // namespace kestrova::ui
