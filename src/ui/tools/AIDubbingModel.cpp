/*
 * Decides what a run of the page does and which translated lines it may use. With review on and no
 * lines yet, run() starts a job that only translates and hands its lines to the callback. adopt()
 * stores them, which puts the model in review, and the next run dubs from them.
 */
#include "AIDubbingModel.h"

#include "Voices.h"

namespace kestrova::ui::tools {

QString AIDubbingModel::runTitle() const {
    return !reviewing() && review ? QStringLiteral("Translate and Check")
                                  : QStringLiteral("Dub Video");
}

bool AIDubbingModel::canRun(const Translators& translators) const {
    return !voiceID.empty() && !refusal(translators);
}

std::optional<std::string> AIDubbingModel::refusal(const Translators& translators) const {
    // Reviewed lines are spoken as they are: nothing is translated any more.
    if (reviewing()) {
        return std::nullopt;
    }
    return translators.refusal(spoken.language(), target);
}

QString AIDubbingModel::volumeText(double volume) {
    if (volume < 0.01) {
        return QStringLiteral("Off");
    }
    return QStringLiteral("%1%").arg(static_cast<int>(volume * 100));
}

std::string AIDubbingModel::fixedVoice(const std::string& language, const std::string& voiceID) {
    return keptVoice(voiceList(language), voiceID);
}

void AIDubbingModel::setTarget(const std::string& code) {
    if (code == target) {
        return;
    }
    target = code;
    // The old voice goes in as the wish: it stays if it suits the new target, otherwise another is
    // picked or the result is empty.
    voiceID = fixedVoice(target, voiceID);
    dropLines();
}

void AIDubbingModel::dropLines() {
    lines.reset();
    // A run started in generation 3 finds 4 here when its lines arrive, so adopt() ignores them.
    ++generation;
}

pipelines::DubRequest AIDubbingModel::request(const std::filesystem::path& file) const {
    pipelines::DubRequest request;
    request.file = file;
    request.language = spoken.language();
    request.target = target;
    request.voice = voiceID.empty() ? std::nullopt : std::optional(voiceID);
    request.keepMusic = keepMusic;
    request.originalVolume = static_cast<float>(original);
    request.alsoTrack = alsoTrack;
    request.lines = lines;
    return request;
}

void AIDubbingModel::run(ToolSession& session, Translated translated) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    pipelines::DubRequest job = request(file);
    if (!reviewing() && review) {
        // The job works on its own copies of the request and the generation, because the model can
        // change while it runs.
        session.job().start({file}, [job = std::move(job), translated = std::move(translated),
                                     startedIn = generation](Reporter& reporter) {
            translated(pipelines::dubDraft(job.file, job.language, job.target, reporter),
                       startedIn);
            // A translating run yields no files; its result is the lines already handed over.
            return Job::Files{};
        });
        return;
    }
    session.job().start({file}, [job = std::move(job)](Reporter& reporter) {
        return pipelines::dubVideo(job, reporter);
    });
}

void AIDubbingModel::adopt(std::vector<Cue> translatedLines, unsigned startedIn) {
    if (startedIn == generation) {
        lines = std::move(translatedLines);
    }
}

} // namespace kestrova::ui::tools
