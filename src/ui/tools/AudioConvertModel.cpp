/*
 * Derives the page's texts, its rules and the job request from the tool, format and bitrate
 * fields. Nothing derived is stored, so after changing a field the view just asks again. run()
 * turns the fields into a request and hands it to the session's job.
 */
#include "AudioConvertModel.h"

namespace kestrova::ui::tools {

QString AudioConvertModel::runTitle(size_t fileCount) const {
    const bool extract = tool == ToolID::extractAudio;
    // An empty list gets the singular title too; three files give "Convert 3 Files" or "Extract
    // from 3 Videos".
    if (fileCount < 2) {
        return extract ? QStringLiteral("Extract Audio") : QStringLiteral("Convert");
    }
    return (extract ? QStringLiteral("Extract from %1 Videos") : QStringLiteral("Convert %1 Files"))
        .arg(fileCount);
}

bool AudioConvertModel::canRun() const {
    return AudioFormats::isUsable(format);
}

bool AudioConvertModel::showsBitrate() const {
    return AudioFormats::isLossy(format);
}

QString AudioConvertModel::description() const {
    switch (format) {
    case AudioFormat::m4a:
        return QStringLiteral(
            "AAC in M4A: small, great quality, plays on every phone and computer.");
    case AudioFormat::mp3:
        return QStringLiteral(
            "MP3: the most compatible format, for older players and car stereos.");
    case AudioFormat::wav:
        return QStringLiteral("WAV: uncompressed, for editing. Large files.");
    case AudioFormat::aiff:
        return QStringLiteral("AIFF: uncompressed, Apple's take on WAV.");
    case AudioFormat::flac:
        return QStringLiteral("FLAC: lossless and about half the size of WAV.");
    case AudioFormat::m4r:
        // The ringtone format has no description and ends at the empty string below.
        break;
    }
    return {};
}

pipelines::ConvertAudioRequest
AudioConvertModel::request(std::vector<std::filesystem::path> files) const {
    return {.files = std::move(files), .format = format, .kbps = kbps};
}

void AudioConvertModel::run(ToolSession& session) const {
    if (session.files().empty()) {
        return;
    }
    // The closure owns a request made before the job starts, so later picks on the page cannot
    // change a running conversion.
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::convertAudio(request, reporter);
    });
}

} // namespace kestrova::ui::tools
