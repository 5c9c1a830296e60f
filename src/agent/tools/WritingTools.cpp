/*
 * Two agent tools that turn a recording into written material: study notes, or titles and
 * chapters. Both follow the same path: prepare the file, pass it with the language to the
 * pipeline, and return the saved files along with their text.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/LectureNotesJob.h"
#include "pipelines/TitlesJob.h"

namespace kestrova::agent {

namespace {

// Both answer with the written text itself, so the agent can pass it on without opening the
// files; the quiz page is only listed.
AgentResult lectureNotes(const Args& args, Reporter& reporter) {
    pipelines::LectureNotesRequest request;
    // Preparing comes first, so a recording that can't be prepared ends the call before the
    // language is read.
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.language = args.read(CommonOptions::language);
    // The final true sets these two tools apart from the video makers, which pass false there.
    return AgentResult::saved(pipelines::lectureNotes(request, reporter), std::nullopt, true);
}

AgentResult titlesAndChapters(const Args& args, Reporter& reporter) {
    pipelines::TitlesRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.language = args.read(CommonOptions::language);
    return AgentResult::saved(pipelines::titlesAndChapters(request, reporter), std::nullopt, true);
}

} // namespace

// The descriptions ask the agent to pass the text on unchanged, which relies on both bodies
// returning it.
std::vector<AgentTool> writingTools() {
    return {
        toolOf<pipelines::LectureNotesOptions>(
            "Study notes from a lecture or meeting recording: summary, notes, a 5-question quiz, "
            "flashcards and the timestamped transcript in a Markdown file, plus the flashcards "
            "for Anki and the quiz as a web page. The text comes back too; pass it on as it is.",
            lectureNotes),
        toolOf<pipelines::TitlesOptions>(
            "For YouTube or a podcast: 5 title ideas, a description, chapters with timestamps "
            "and hashtags in one Markdown file. The text comes back too; pass it on as it is.",
            titlesAndChapters),
    };
}

} // namespace kestrova::agent
