#include "BoostVolumeModel.h"

#include "media/audio/AudioEngine.h"

#include <cmath>

namespace kestrova::ui {

QString BoostVolumeModel::label(Mode mode) {
    switch (mode) {
    case Mode::boost:
        return QStringLiteral("Boost by amount");
    case Mode::peak:
        return QStringLiteral("As loud as possible");
    case Mode::podcast:
        return QStringLiteral("Podcast loudness (−16 LUFS)");
    }
    return {};
}

std::optional<BoostVolumeModel::Mode> BoostVolumeModel::modeFromLabel(const QString& label) {
    for (const Mode candidate : allModes) {
        if (BoostVolumeModel::label(candidate) == label) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString BoostVolumeModel::runTitle(size_t fileCount) const {
    if (fileCount >= 2) {
        return QStringLiteral("Change %1 Files").arg(fileCount);
    }
    return mode == Mode::boost ? QStringLiteral("Boost Volume") : QStringLiteral("Normalize");
}

QString BoostVolumeModel::gainText() const {
    return QString::asprintf("%+.0f dB", gain);
}

QString BoostVolumeModel::explanation() const {
    if (gain > 0) {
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

AudioEdit BoostVolumeModel::edit() const {
    AudioEdit edit;
    edit.gainDB = mode == Mode::boost ? gain : 0;
    edit.normalize = mode == Mode::peak;
    // Passed in every mode; the engine limits peak and loudness edits on its own terms.
    edit.limiter = limiter;
    if (mode == Mode::podcast) {
        edit.loudness = -16.0;
    }
    return edit;
}

std::string BoostVolumeModel::suffix() const {
    if (mode != Mode::boost) {
        return "normalized";
    }
    return gain < 0 ? "quieter" : "louder";
}

void BoostVolumeModel::run(ToolSession& session) const {
    const Job::Files files = session.files();
    session.job().start(files, [files, edit = edit(), suffix = suffix()](Reporter& reporter) {
        return reporter.each(files, [&](const std::filesystem::path& file, size_t) {
            return AudioEngine::changeVolume(file, edit, suffix, reporter);
        });
    });
}

} // namespace kestrova::ui
