/*
 * Holds the choices for a waveform video and turns them into a job request. fillTitle() proposes a
 * title from the first file, and run() hands the model and the audioToVideo pipeline to
 * runOnFirstFile.
 */
#include "AudioToVideoModel.h"

#include "FirstFileRun.h"

namespace kestrova::ui::tools {

QString AudioToVideoModel::runTitle() {
    return QStringLiteral("Make Video");
}

QString AudioToVideoModel::about() {
    return QStringLiteral("Turns podcasts, voice notes and songs into a video with an animated "
                          "waveform for Instagram, YouTube and WhatsApp.");
}

void AudioToVideoModel::fillTitle(const std::vector<std::filesystem::path>& files) {
    if (title.isEmpty() && !files.empty()) {
        // Only the last extension goes: "talk.final.mp3" gives "talk.final".
        title = QString::fromStdString(files.front().stem().string());
    }
}

QSize AudioToVideoModel::previewAspect() const {
    return captions::frameSize(aspect).toSize();
}

pipelines::AudioToVideoRequest AudioToVideoModel::request(const std::filesystem::path& file) const {
    pipelines::AudioToVideoRequest request;
    request.file = file;
    if (!cover.empty()) {
        request.cover = cover.front();
    }
    request.title = title.toStdString();
    request.aspect = aspect;
    request.theme = theme;
    // With captions off, captionLanguage is not assigned, though the model keeps the chosen
    // language.
    if (addCaptions) {
        request.captionLanguage = language.language();
    }
    request.wave = wave;
    request.look = look;
    return request;
}

void AudioToVideoModel::run(ToolSession& session) const {
    runOnFirstFile(*this, session, &pipelines::audioToVideo);
}

} // namespace kestrova::ui::tools
