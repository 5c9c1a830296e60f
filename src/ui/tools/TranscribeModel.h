#pragma once
// What the Transcribe page shows and runs, without widgets: the spoken language, the formats
// to save, the switch for checking the words first, and the lines under review once the
// check step has handed them over. Two steps when checking: the first run only listens and
// hands its lines to the page; "Save Transcript" writes them without listening again.

#include "SpokenLanguageSetting.h"
#include "core/AppStore.h"
#include "pipelines/TranscribeJob.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

struct TranscribeModel {
    using Options = pipelines::TranscribeOptions;
    static constexpr const char* reviewLabel = "Let me check and fix the words before saving";
    static constexpr const char* reviewTitle = "Check and fix the words";
    static constexpr const char* note =
        "Runs on your computer with the speech engine installed here. Languages appear in the "
        "list once their speech model is installed.";

    std::string language = SpokenLanguageSetting::saved();
    std::set<TranscriptFormat> formats = Options::initialFormats();
    bool review = false;
    // Present while the page is reviewing.
    std::optional<std::vector<Cue>> lines;

    // Kept for the other pages that pick a spoken language.
    void setLanguage(const std::string& id);
    void setFormat(TranscriptFormat format, bool on);

    bool isReviewing() const { return lines.has_value(); }
    bool canRun() const { return !formats.empty(); }
    QString runTitle() const;
    // The run's request for the first of `files`; none without files.
    std::optional<pipelines::TranscribeRequest>
    request(const std::vector<std::filesystem::path>& files) const;

    // Called on the job's thread with the check step's lines for `file`.
    using HandOver = std::function<void(std::filesystem::path file, std::vector<Cue> lines)>;
    // Starts the run the button names: save the reviewed lines, listen for review (the lines
    // reach `handOver` from the job's thread; the job ends idle), or transcribe and save.
    void run(ToolSession& session, HandOver handOver) const;
    // Accepts lines handed over for `file` while it is still the page's first file.
    bool takeLines(const std::filesystem::path& file, std::vector<Cue> handed,
                   const std::vector<std::filesystem::path>& files);
    // "Start over": the lines go and the job is reset.
    void startOver(ToolSession& session);
    // The files changed: the lines go, the job stays.
    void filesChanged() { lines.reset(); }
    // The review editor's duration: the end of the last line.
    double reviewDuration() const;
};

} // namespace kestrova::ui::tools
