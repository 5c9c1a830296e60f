/*
 * Holds the translation choices and decides what a run does with them. Having drafts is what puts
 * the model in review, and that changes the title, the refusal check and the request. A run
 * outside review either drafts for checking or translates and saves; a run in review saves the
 * drafts. The generation number ties a drafting run to the state it began in, so adopt() can turn
 * away a late result.
 */
#include "TranslateVideoModel.h"

#include <algorithm>

namespace kestrova::ui::tools {

QString TranslateVideoModel::runTitle() const {
    if (reviewing()) {
        return QStringLiteral("Save Subtitles");
    }
    return targets.size() < 2 ? QStringLiteral("Translate")
                              : QStringLiteral("Translate into %1 Languages").arg(targets.size());
}

// With no target, refusal() has nothing to object to and returns none, so the empty list is
// checked on its own.
bool TranslateVideoModel::canRun(const Translators& translators) const {
    return !targets.empty() && !refusal(translators);
}

std::optional<std::string> TranslateVideoModel::refusal(const Translators& translators) const {
    // Saving the drafts under review translates nothing.
    if (reviewing()) {
        return std::nullopt;
    }
    const SpeechLanguage language = spoken.language();
    for (const std::string& target : targets) {
        if (auto why = translators.refusal(language, target)) {
            return why;
        }
    }
    return std::nullopt;
}

QString TranslateVideoModel::burnLabel() const {
    const std::string name =
        targets.empty() ? std::string("first") : pipelines::targetName(targets.front());
    return QStringLiteral("Burn the %1 subtitles into the video").arg(QString::fromStdString(name));
}

bool TranslateVideoModel::isChosen(const std::string& code) const {
    return std::find(targets.begin(), targets.end(), code) != targets.end();
}

void TranslateVideoModel::setTarget(const std::string& code, bool on) {
    if (on) {
        if (targets.size() >= Options::maxTargets) {
            return;
        }
        targets.push_back(code);
    } else {
        // Leaving here keeps the drafts under review, since nothing changed.
        if (!isChosen(code)) {
            return;
        }
        std::erase(targets, code);
    }
    dropDrafts();
}

// Raising the generation also disowns a drafting run still going. The editing index keeps its old
// value until adopt() sets it to 0, so readers check it against the drafts' size.
void TranslateVideoModel::dropDrafts() {
    drafts.clear();
    ++generation;
}

void TranslateVideoModel::editLines(std::vector<Cue> lines) {
    if (editing < drafts.size()) {
        drafts[editing].lines = std::move(lines);
    }
}

pipelines::TranslateRequest TranslateVideoModel::request(const std::filesystem::path& file) const {
    pipelines::TranslateRequest request;
    request.file = file;
    request.language = spoken.language();
    request.targets = targets;
    request.dual = dual;
    request.burn = burn;
    request.look = look;
    if (reviewing()) {
        request.reviewed = pipelines::TranslationDrafts{source, drafts};
    }
    return request;
}

void TranslateVideoModel::run(ToolSession& session, Drafted drafted) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    pipelines::TranslateRequest job = request(file);
    if (review && !reviewing()) {
        // The job owns copies of the request and the generation, so later changes on the page
        // don't reach it. Drafting saves nothing, hence the empty file list; the drafts travel
        // through the callback.
        session.job().start({file}, [job = std::move(job), drafted = std::move(drafted),
                                     startedIn = generation](Reporter& reporter) {
            drafted(pipelines::translationDrafts(job.file, job.language,
                                                 pipelines::targetCodes(job.targets), reporter),
                    startedIn);
            return Job::Files{};
        });
    } else {
        session.job().start({file}, [job = std::move(job)](Reporter& reporter) {
            return pipelines::translateSubtitles(job, reporter);
        });
    }
}

void TranslateVideoModel::adopt(pipelines::TranslationDrafts result, unsigned startedIn) {
    // A run begun in generation 3 is ignored if a target change has since made it 4.
    if (startedIn != generation || result.drafts.empty()) {
        return;
    }
    source = std::move(result.source);
    drafts = std::move(result.drafts);
    editing = 0;
}

} // namespace kestrova::ui::tools
