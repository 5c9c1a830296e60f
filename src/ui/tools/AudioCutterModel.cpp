#include "AudioCutterModel.h"

#include "core/Format.h"
#include "media/audio/AudioEngine.h"

#include <algorithm>

namespace kestrova::ui {

namespace {
// Selection ends are tenths typed or dragged; their difference carries float noise
// (64.4 − 24.4 is a hair above 40), which must not turn a 40 s ringtone away.
constexpr double kSlack = 1e-9;
} // namespace

QString AudioCutterModel::runTitle() const {
    return isRingtone() ? QStringLiteral("Make Ringtone") : QStringLiteral("Cut Audio");
}

bool AudioCutterModel::canRun() const {
    return duration > 0 && AudioFormats::isUsable(format) &&
           (!isRingtone() || end - start <= ringtoneLimit + kSlack);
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
    if (isRingtone() && end - start > ringtoneLimit) {
        end = start + ringtoneLimit;
    }
}

std::optional<double> AudioCutterModel::maxLength() const {
    return isRingtone() ? std::optional<double>(ringtoneLimit) : std::nullopt;
}

AudioCutterModel::Bounds AudioCutterModel::startBounds() const {
    return {0, std::max(end - minLength, 0.0)};
}

AudioCutterModel::Bounds AudioCutterModel::endBounds() const {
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

AudioEdit AudioCutterModel::edit() const {
    const double length = end - start;
    AudioEdit edit;
    edit.start = start;
    edit.end = end;
    edit.fadeIn = fadeIn ? std::min(0.25 * length, 2.0) : 0;
    edit.fadeOut = fadeOut ? std::min(0.25 * length, 3.0) : 0;
    return edit;
}

std::string AudioCutterModel::suffix() const {
    return isRingtone() ? "ringtone" : "cut";
}

void AudioCutterModel::run(ToolSession& session) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    session.job().start(
        {file},
        [file, format = format, bitrate = bitrate, edit = edit(),
         suffix = suffix()](Reporter& reporter) -> Job::Files {
            return {AudioEngine::process(file, format, bitrate, edit, suffix, reporter)};
        });
}

} // namespace kestrova::ui
