/*
 * Decides what a press of the run button does from two fields, `lines` and `review`. Without lines
 * and with review on, the job only listens and passes its lines to the callback; the page then
 * gives them to takeLines, and their presence turns the next run into a save. Dropping the lines
 * leads back to the first step.
 */
#include "TranscribeModel.h"

namespace kestrova::ui::tools {

void TranscribeModel::setLanguage(const std::string& id) {
    language = id;
    SpokenLanguageSetting::save(id);
}

void TranscribeModel::setFormat(TranscriptFormat format, bool on) {
    if (on) {
        formats.insert(format);
    } else {
        formats.erase(format);
    }
}

QString TranscribeModel::runTitle() const {
    // Tested before `review`, which stays on while its lines are being checked.
    if (lines) {
        return QStringLiteral("Save Transcript");
    }
    return review ? QStringLiteral("Transcribe and Check") : QStringLiteral("Transcribe");
}

std::optional<pipelines::TranscribeRequest>
TranscribeModel::request(const std::vector<std::filesystem::path>& files) const {
    if (files.empty()) {
        return std::nullopt;
    }
    pipelines::TranscribeRequest request;
    // Only the first file is transcribed; further ones are ignored.
    request.file = files.front();
    request.language = SpeechLanguage::byID(language);
    request.formats = formats;
    request.edited = lines;
    return request;
}

void TranscribeModel::run(ToolSession& session, HandOver handOver) const {
    // The local variable hides the method of the same name, hence this->.
    const std::optional<pipelines::TranscribeRequest> request = this->request(session.files());
    if (!request) {
        return;
    }
    // One path serves both cases: `edited` carries the reviewed lines, or nothing when the file
    // still has to be transcribed.
    if (lines || !review) {
        session.job().start({request->file}, [request = *request](Reporter& reporter) {
            return pipelines::transcribe(request, reporter);
        });
        return;
    }
    session.job().start(
        {request->file},
        [request = *request, handOver = std::move(handOver)](Reporter& reporter) -> Job::Files {
            std::vector<Cue> found =
                pipelines::transcriptLines(request.file, request.language, reporter);
            reporter.checkCancelled(); // a cancelled check hands nothing over
            handOver(request.file, std::move(found));
            // The check step writes no file, so it reports none.
            return {};
        });
}

bool TranscribeModel::takeLines(const std::filesystem::path& file, std::vector<Cue> handed,
                                const std::vector<std::filesystem::path>& files) {
    if (files.empty() || files.front() != file) {
        return false; // made for a file the page no longer shows
    }
    lines = std::move(handed);
    return true;
}

void TranscribeModel::startOver(ToolSession& session) {
    filesChanged();
    session.job().reset();
}

double TranscribeModel::reviewDuration() const {
    // Takes the last line as the latest, so the lines must be in time order. No lines, or an empty
    // list, gives 0.
    return lines && !lines->empty() ? lines->back().end : 0;
}

} // namespace kestrova::ui::tools
