/*
 * Supplies the texts for the volume choices and starts the volume job on all of the session's
 * files. The texts are worked out from mode and gain at each call, so they have to be asked for
 * again after a change.
 */
#include "BoostVolumeModel.h"

#include <cmath>

namespace kestrova::ui::tools {

QString BoostVolumeModel::runTitle(size_t fileCount) const {
    // From two files on, the count replaces the mode in the title; none or one gives the mode's
    // own title.
    if (fileCount >= 2) {
        return QStringLiteral("Change %1 Files").arg(fileCount);
    }
    return mode == Mode::boost ? QStringLiteral("Boost Volume") : QStringLiteral("Normalize");
}

QString BoostVolumeModel::gainText() const {
    // The plus flag always prints a sign: 6 gives "+6 dB" and 0 gives "+0 dB".
    return QString::asprintf("%+.0f dB", gain);
}

QString BoostVolumeModel::explanation() const {
    if (gain > 0) {
        // Decibels become an amplitude ratio: 6 dB is 10^(6/20), about 1.995, shown as "2.0×
        // louder".
        return QStringLiteral("About ") + QString::asprintf("%.1f", std::pow(10.0, gain / 20)) +
               QStringLiteral("× louder.");
    }
    return gain < 0 ? QStringLiteral("Quieter.") : QStringLiteral("No change.");
}

std::optional<QString> BoostVolumeModel::modeText() const {
    switch (mode) {
    case Mode::boost:
        break;
    case Mode::peak:
        return QStringLiteral("Raises the whole file so its loudest moment sits just below the "
                              "maximum. Nothing clips.");
    case Mode::podcast:
        return QStringLiteral(
            "Measures loudness the way podcasts and streaming do (ITU-R BS.1770) and sets it to "
            "−16 LUFS: quiet recordings get louder, loud ones a little quieter, so clips sound "
            "alike. Peaks are limited so nothing clips.");
    }
    return std::nullopt;
}

pipelines::VolumeRequest BoostVolumeModel::request(std::vector<std::filesystem::path> files) const {
    return {.files = std::move(files), .mode = mode, .gainDB = gain, .limiter = limiter};
}

void BoostVolumeModel::run(ToolSession& session) const {
    // The request is built now and kept in the lambda, so the job does not read the model while it
    // runs.
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::changeVolume(request, reporter);
    });
}

} // namespace kestrova::ui::tools
