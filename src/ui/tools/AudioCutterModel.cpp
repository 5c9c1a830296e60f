/*
 * Keeps the selection and output options of one cut and derives the page's texts and limits from
 * them. A new duration resets the selection; after that, edits pass through setStart() and
 * setEnd(), which clamp against the opposite end. run() freezes the current values in a request
 * for the job.
 */
#include "AudioCutterModel.h"

#include "core/Format.h"

#include <algorithm>

namespace kestrova::ui::tools {

QString AudioCutterModel::runTitle() const {
    return isRingtone() ? QStringLiteral("Make Ringtone") : QStringLiteral("Cut Audio");
}

bool AudioCutterModel::canRun() const {
    // The ringtone length is checked again here because the Start and End bounds ignore that
    // limit, so the selection can grow after setFormat() has shortened it.
    return duration > 0 && AudioFormats::isUsable(format) &&
           (!isRingtone() || !Options::tooLongForRingtone(end - start));
}

std::optional<QString> AudioCutterModel::note() const {
    if (duration <= 0) {
        return std::nullopt;
    }
    return QStringLiteral("Saves ") + QString::fromStdString(Format::time(end - start, true));
}

bool AudioCutterModel::showsBitrate() const {
    return AudioFormats::isLossy(format);
}

std::optional<QString> AudioCutterModel::ringtoneHint() const {
    if (!isRingtone()) {
        return std::nullopt;
    }
    return QStringLiteral("iPhone ringtones can be up to 40 seconds. To install: connect your "
                          "iPhone, open it in Files, and drag the .m4r file onto it.");
}

void AudioCutterModel::setDuration(double seconds) {
    duration = seconds;
    start = 0;
    end = seconds;
}

void AudioCutterModel::setFormat(AudioFormat chosen) {
    format = chosen;
    if (isRingtone() && end - start > Options::ringtoneLimit) {
        // The start stays and the end moves: with the 40 s limit, a selection from 10 to 70
        // becomes 10 to 50.
        end = start + Options::ringtoneLimit;
    }
}

std::optional<double> AudioCutterModel::maxLength() const {
    return isRingtone() ? std::optional<double>(Options::ringtoneLimit) : std::nullopt;
}

AudioCutterModel::Bounds AudioCutterModel::startBounds() const {
    // With the end at 10 the start may go up to 9.9. With the end at 0.05 the max() gives 0
    // instead of a negative upper bound, which std::clamp needs, as its lower bound may not exceed
    // the upper.
    return {0, std::max(end - minLength, 0.0)};
}

AudioCutterModel::Bounds AudioCutterModel::endBounds() const {
    // In a 5 s sound with the start at 2, the end may lie from 2.1 to 5. The min() stops the lower
    // bound from passing the duration.
    return {std::min(start + minLength, duration), duration};
}

void AudioCutterModel::setStart(double seconds) {
    const Bounds bounds = startBounds();
    start = std::clamp(seconds, bounds.lower, bounds.upper);
}

void AudioCutterModel::setEnd(double seconds) {
    const Bounds bounds = endBounds();
    end = std::clamp(seconds, bounds.lower, bounds.upper);
}

pipelines::CutAudioRequest AudioCutterModel::request(std::filesystem::path file) const {
    pipelines::CutAudioRequest request;
    request.file = std::move(file);
    request.duration = duration;
    request.start = start;
    request.end = end;
    request.fadeIn = fadeIn;
    request.fadeOut = fadeOut;
    request.format = format;
    request.kbps = kbps;
    return request;
}

void AudioCutterModel::run(ToolSession& session) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    // The job is given just this one file, and its closure holds its own copy of the options, so
    // edits during the cut have no effect on it.
    session.job().start({file}, [request = request(file)](Reporter& reporter) -> Job::Files {
        return {pipelines::cutAudio(request, reporter).file};
    });
}

} // namespace kestrova::ui::tools
