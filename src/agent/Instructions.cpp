/*
 * Builds the text that tells an agent how to use the tools, as plain string assembly that changes
 * no state. routingLines turns tool records into a bulleted list, and its result is meant to be
 * handed to instructionsFor, which puts it under the last heading of the rules. Around that list
 * instructionsFor writes facts about this computer: the output folder, the writer, ffmpeg and the
 * speech languages. These are queried during the call, so a changed setting shows in the next text
 * that is built, not in one already returned.
 */
#include "Instructions.h"

#include "core/Output.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/SpeechLanguage.h"
#include "media/FFmpegProgram.h"

#include <algorithm>

namespace kestrova::agent {

namespace {

// The recognisers' languages, as "en-US" or "en-US, hi-IN".
std::string speechLanguages() {
    // The text doubles as the "first item" flag: while it is empty no separator is written, so
    // there is no leading or trailing comma.
    std::string text;
    for (const SpeechLanguage& language : SpeechSupport::languages()) {
        text += (text.empty() ? "" : ", ") + language.id;
    }
    // The result ends a sentence in instructionsFor, so an empty list still has to give words to
    // read there.
    return text.empty() ? std::string("none installed") : text;
}

} // namespace

// Filters, sorts, then joins in one pass. The result holds pointers only while it works, so the
// records need to live just for the duration of the call; none of them may be null.
std::string routingLines(const std::vector<const ToolRecord*>& listed) {
    std::vector<const ToolRecord*> routed;
    for (const ToolRecord* record : listed) {
        if (record->line != RouteLine::none) {
            routed.push_back(record);
        }
    }
    std::stable_sort(routed.begin(), routed.end(), [](const ToolRecord* a, const ToolRecord* b) {
        return std::pair(a->line, a->place) < std::pair(b->line, b->place);
    });
    // Each line: "- " and its clauses ("<clause>: <name><tail>") joined by ". ".
    std::string lines;
    const ToolRecord* previous = nullptr;
    for (const ToolRecord* record : routed) {
        // The separator depends on the record before: none starts the first bullet, another line
        // starts a new bullet, the same line continues the sentence. Records a and b on one line
        // and c on the next, without tails, give "- a: x. b: y", a line feed, then "- c: z". This
        // works only because the sort has put records of one line side by side.
        lines += !previous ? "- " : previous->line != record->line ? "\n- " : ". ";
        lines += std::string(record->clause) + ": " + std::string(record->name) +
                 std::string(record->clauseTail);
        previous = record;
    }
    return lines;
}

std::string instructionsFor(std::string_view routes) {
    // Completes "Results are new files saved …" in rule 5, so both variants must read on from
    // "saved" and into "unless you pass output_folder".
    const std::string folder =
        Prefs::saveNextToOriginal()
            ? std::string("next to each original file (the person's setting)")
            : "in " + Prefs::outputFolderURL().string();
    // Follows "Kestrova's AI writer … is" in the closing lines and is followed by a full stop, so
    // it carries none of its own.
    const std::string writer =
        AIWriter::usesClaude()
            ? std::string("Claude")
            : std::string("not available (there is no on-device writer on this "
                          "computer; the person can install Claude Code and choose "
                          "Claude)");
    // The one text besides the rules that mentions running ffmpeg: it limits the program to
    // Kestrova's own use, in step with rule 1, and gives the install command when it is absent.
    const std::string ffmpeg =
        FFmpegProgram::isAvailable()
            ? std::string("installed (Kestrova uses it only for files it can't open itself)")
            : "not installed (only needed for files Kestrova can't open itself; the person can "
              "run `" +
                  std::string(FFmpegProgram::kInstallCommand) + "`)";
    // One element is one line of the result; adjacent literals without a comma between them merge
    // into one element. An empty element becomes a blank line. The heading must stay last, because
    // the routes are appended right after it.
    const std::vector<std::string> rules = {
        "Kestrova is a video, audio and photo studio on this computer. You are its operator: the "
        "person asks, you choose the Kestrova feature that does it, run it, and report what it "
        "made. Kestrova does the work, not you.",
        "",
        "Rules:",
        "1. Every video, audio or photo task goes through these Kestrova tools. Don't use "
        "ffmpeg, ImageMagick, scripts, Python or other apps for media, and never read, decode or "
        "base64 media files yourself.",
        "2. Don't write what a Kestrova feature makes. Titles, chapters, descriptions, hashtags, "
        "notes, summaries, quizzes, Reel scripts, captions, translations, voice-overs and which "
        "moments become shorts all come from the tools. Run the tool and pass its result on as "
        "it is; don't rewrite it or add your own.",
        "3. Pass your own values only when the person gave them (exact times, their own script "
        "or text, a size limit, a language). Otherwise leave options out and let Kestrova "
        "choose.",
        "4. If a tool fails, tell the person what Kestrova said and try again with other "
        "Kestrova settings or another Kestrova tool, not a workaround of your own. If no "
        "Kestrova feature does what they ask, say so.",
        "5. Use a tool's output only after it has returned (one call's output path is the next "
        "call's input). Report from the tool output: file names, length and size. Results are "
        "new files saved " +
            folder + " unless you pass output_folder; originals are never changed.",
        "",
        "Which feature for which request:",
    };
    std::string text;
    for (const std::string& line : rules) {
        // No line feed goes before the first rule, as the text is still empty then; this relies on
        // the first element not being empty.
        text += (text.empty() ? "" : "\n") + line;
    }
    if (!routes.empty()) {
        text += "\n" + std::string(routes);
    }
    // Two line feeds set the facts apart from the routes as a paragraph of their own.
    text += "\n\nPass file paths; each tool returns one line of facts per file. Times are seconds "
            "or \"m:ss\". Speech languages: " +
            speechLanguages() +
            "\n\nThis computer: Kestrova's AI writer (titles, notes, scripts, picks, translation) "
            "is " +
            writer + ". ffmpeg is " + ffmpeg + ".";
    return text;
}

} // namespace kestrova::agent
