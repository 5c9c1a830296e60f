/*
 * Turns one video into a captioned copy, subtitle files or both. addSubtitles refuses an empty
 * request, takes the given cues or has subtitleLines recognise them, asks hookTitle for a title
 * when burning, then passes everything to exportSubtitles. The request is taken by value, so
 * recognised cues can be stored in that copy.
 */
#include "pipelines/AutoSubtitlesJob.h"

#include "core/KestrovaError.h"
#include "core/Strings.h"
#include "media/video/VideoEngine.h"

#include <algorithm>
#include <cctype>

namespace kestrova::pipelines {

std::set<pipelines::SubtitleFile> subtitleFiles(const std::vector<std::string>& names) {
    return AutoSubtitlesOptions::files.pick(names);
}

std::optional<std::string> hookTitle(const AutoSubtitlesRequest& request,
                                     const std::vector<Cue>& cues, const RunContext& context) {
    const std::string typed = Strings::trimmed(request.hook, Strings::kBlanks);
    if (!typed.empty()) {
        return typed;
    }
    if (request.look.hookTitle) {
        // Reached only without typed words, so a person's own title costs no call to the writer.
        return pipelines::hookLine(cues, context);
    }
    return std::nullopt;
}

pipelines::CaptionLines subtitleLines(const AutoSubtitlesRequest& request, Reporter& reporter) {
    return pipelines::captionLines(request.file, request.language, request.hinglish, reporter);
}

AutoSubtitles addSubtitles(AutoSubtitlesRequest request, Reporter& reporter) {
    if (!request.burn && request.files.empty()) {
        throw KestrovaError("Nothing to make: set burn to true or ask for files.");
    }
    // A file without a picture is refused before its speech is transcribed.
    if (request.burn) {
        VideoEngine::info(request.file, reporter.context());
    }
    // Where the export's slice of the bar starts: 0 with given cues, 0.4 after recognition.
    double exportFrom = 0;
    if (!request.cues) {
        request.cues = subtitleLines(request, *Reporter::slice(reporter, 0, 0.4)).cues;
        exportFrom = 0.4;
    }
    const std::vector<Cue>& cues = *request.cues;
    std::optional<std::string> hook;
    if (request.burn) {
        // Only the burned video shows a hook; exportSubtitles doesn't use it for side files.
        hook = hookTitle(request, cues, reporter.context());
    }
    AutoSubtitles made;
    made.lines = cues.size();
    made.files = pipelines::exportSubtitles(
        request.file, cues,
        {.files = request.files, .isBurned = request.burn, .look = request.look, .hook = hook},
        *Reporter::slice(reporter, exportFrom, 1));
    return made;
}

} // namespace kestrova::pipelines
