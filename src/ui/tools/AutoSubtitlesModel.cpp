/*
 * Keeps the subtitle choices and decides which of three runs comes next. With review on and no
 * lines yet, run() only recognises the speech and posts the lines back to this object; with lines
 * present, or review off, it makes the output files. Having cues is what counts as reviewing, and
 * the titles follow from that. drop() ends a review and makes lines still on their way from an
 * older run count for nothing.
 */
#include "AutoSubtitlesModel.h"
#include "SpokenLanguageSetting.h"

#include "core/Settings.h"

namespace kestrova::ui::tools {

AutoSubtitlesModel::AutoSubtitlesModel(QObject* parent)
    : QObject(parent), m_link(GuiLink<AutoSubtitlesModel>::make(this)) {}

AutoSubtitlesModel::~AutoSubtitlesModel() {
    // A check run holds its own share of the link and may outlast the model, so the link has to
    // let go of the model first.
    m_link->detach();
}

void AutoSubtitlesModel::setLanguage(const std::string& id) {
    language = id;
    SpokenLanguageSetting::save(id);
}

void AutoSubtitlesModel::setFile(File file, bool on) {
    if (on) {
        files.insert(file);
    } else {
        files.erase(file);
    }
}

bool AutoSubtitlesModel::showsHinglish() const {
    return language.starts_with("hi");
}

bool AutoSubtitlesModel::romanises() const {
    // The switch keeps its value under other languages: on with "en" gives false, and going back
    // to "hi" gives true again.
    return hinglish && showsHinglish();
}

bool AutoSubtitlesModel::canRun() const {
    // At least one output must be chosen, even for the check run, which writes none of them.
    return burn || !files.empty();
}

QString AutoSubtitlesModel::runTitle() const {
    if (isReviewing()) {
        return burn ? QStringLiteral("Burn Captions") : QStringLiteral("Save Subtitle Files");
    }
    if (review) {
        return QStringLiteral("Write Subtitles");
    }
    return burn ? QStringLiteral("Add Subtitles") : QStringLiteral("Make Subtitle Files");
}

QString AutoSubtitlesModel::speechTitle() const {
    return isReviewing() ? QStringLiteral("1. Speech") : QString();
}

QString AutoSubtitlesModel::lookTitle() const {
    return isReviewing() ? QStringLiteral("3. Look and files") : QString();
}

pipelines::AutoSubtitlesRequest
AutoSubtitlesModel::request(const std::filesystem::path& file) const {
    pipelines::AutoSubtitlesRequest request;
    request.file = file;
    request.language = SpeechLanguage::byID(language);
    request.hinglish = romanises();
    request.cues = cues;
    request.files = files;
    request.burn = burn;
    request.look = look;
    request.hook = hook;
    return request;
}

void AutoSubtitlesModel::run(ToolSession& session) {
    if (session.files().empty() || session.job().isRunning() || !canRun()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    // A copy of the present choices goes into the job, so later edits on the page do not reach a
    // run under way.
    const pipelines::AutoSubtitlesRequest request = this->request(file);
    if (isReviewing() || !review) {
        session.job().start({file}, [request](Reporter& reporter) {
            return pipelines::addSubtitles(request, reporter).files;
        });
        return;
    }
    session.job().start(
        {file}, [request, link = m_link, generation = m_generation](Reporter& reporter) {
            pipelines::CaptionLines lines = pipelines::subtitleLines(request, reporter);
            link->post([lines = std::move(lines), generation](AutoSubtitlesModel& model) mutable {
                if (model.m_generation != generation) {
                    return; // started over or another file came meanwhile
                }
                model.cues = std::move(lines.cues);
                model.duration = lines.duration;
                emit model.changed();
            });
            // The check run produces lines rather than files, so its file list is empty.
            return Job::Files{};
        });
}

void AutoSubtitlesModel::drop() {
    // Counted up even without cues, because a check run may still be working: one begun at
    // generation 3 finds 4 and its lines are discarded.
    ++m_generation;
    if (cues) {
        cues.reset();
        emit changed();
    }
}

void AutoSubtitlesModel::startOver(ToolSession& session) {
    drop();
    session.job().reset();
}

void AutoSubtitlesModel::filesChanged() {
    drop();
}

} // namespace kestrova::ui::tools
