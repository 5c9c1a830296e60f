/*
 * Connects the transcript, subtitle, translation and speech tools to their pipelines. Each handler
 * fills a request from Args, runs the pipeline with the reporter and wraps the saved files in an
 * AgentResult; the two functions at the end pair the handlers with their option types and
 * descriptions. Handlers that take a media file pass it through prepared first, so the pipeline
 * works on the path that returns. Optional arguments left out keep the request's own default or
 * take a fallback named here.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/Args.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "language/SpeechEngine.h"
#include "language/SubtitleReader.h"
#include "pipelines/AutoSubtitlesJob.h"
#include "pipelines/SpeechFiles.h"
#include "pipelines/TextToSpeechJob.h"
#include "pipelines/TranscribeJob.h"
#include "pipelines/TranslateJob.h"

#include <algorithm>
#include <iterator>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

AgentResult transcribe(const Args& args, Reporter& reporter) {
    using Options = pipelines::TranscribeOptions;
    pipelines::TranscribeRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    // Assigned only when given, so a call without formats keeps the default that TranscribeRequest
    // starts with.
    if (const auto formats = args.read(Options::formats)) {
        request.formats = *formats;
    }
    request.language = args.read(CommonOptions::language);
    return AgentResult::saved(pipelines::transcribe(request, reporter), std::nullopt, false);
}

AgentResult addSubtitles(const Args& args, Reporter& reporter) {
    using Options = pipelines::AutoSubtitlesOptions;
    pipelines::AutoSubtitlesRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.burn = args.read(Options::burn);
    if (const auto files = args.read(Options::files)) {
        request.files = *files;
    }
    // Must come before the hook title is handled below: reading the look replaces the whole struct
    // and would undo the hookTitle switch.
    request.look = args.read(CommonOptions::look, captions::CaptionLook());
    // Given subtitles supply the cues directly, so language and hinglish are left unread and the
    // request keeps its defaults for them.
    if (const auto subtitles = args.read(Options::subtitleFile)) {
        request.cues = SubtitleReader::cues(*subtitles, reporter.context());
    } else {
        request.language = args.read(CommonOptions::language);
        request.hinglish = args.read(Options::hinglish);
    }
    // The agent cannot set the look's hook-title switch: asking for a hook turns it on, and
    // "auto" leaves the words to the writer.
    if (const auto given = args.read(Options::hookTitle)) {
        // Three outcomes: " Auto " turns the title on with an empty hook, " My trip " turns it on
        // with the hook "My trip", and a text of blanks alone turns it off, as leaving the
        // argument out does.
        const std::string trimmed = Strings::trimmed(*given, Strings::kBlanks);
        request.look.hookTitle = !trimmed.empty();
        request.hook = asciiLower(trimmed) == "auto" ? std::string() : trimmed;
    } else {
        request.look.hookTitle = false;
    }
    const pipelines::AutoSubtitles made = pipelines::addSubtitles(request, reporter);
    const std::string note = std::to_string(made.lines) + " caption lines, style " +
                             captions::rawValue(request.look.style) + ".";
    return AgentResult::saved(made.files, note, false);
}

AgentResult translateSubtitles(const Args& args, Reporter& reporter) {
    using Options = pipelines::TranslateOptions;
    pipelines::TranslateRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    // A missing list reaches targetCodes as an empty one, so what no targets means is decided
    // there and not here.
    request.targets =
        pipelines::targetCodes(args.read(Options::targets).value_or(std::vector<std::string>{}));
    request.language = args.read(CommonOptions::language);
    request.dual = args.read(Options::dual);
    request.burn = args.read(Options::burn);
    request.look = args.read(CommonOptions::liteLook, Options::baseLook());
    return AgentResult::saved(pipelines::translateSubtitles(request, reporter), std::nullopt,
                              false);
}

AgentResult textToSpeech(const Args& args, Reporter& reporter) {
    using Options = pipelines::TextToSpeechOptions;
    pipelines::TextToSpeechRequest request;
    // Stops the build if the two limits drift apart, since this tool's own maximum is what
    // longText is given below.
    static_assert(Options::maxCharacters == Args::kLongTextLimit, "one limit for long texts");
    request.text = longText(args, Options::text, Options::textFile, Options::maxCharacters);
    // No fallback voice is passed, so a call without a voice leaves voiceID empty for the pipeline
    // to deal with; makeAIVideo passes one chosen by language instead.
    request.voiceID = args.read(CommonOptions::voice, std::nullopt);
    request.speed = static_cast<float>(args.read(Options::speed));
    request.pitch = static_cast<float>(args.read(Options::pitch));
    request.format = audioFormat(args, Options::format);
    request.hinglish = args.read(Options::hinglish);
    return AgentResult::saved(pipelines::textToSpeech(request, reporter), std::nullopt, false);
}

} // namespace

std::vector<AgentTool> aiTools() {
    return {
        toolOf<pipelines::TranscribeOptions>(
            "Save a transcript of a video or audio file as text, timestamped text, SRT or VTT "
            "files.",
            transcribe),
        toolOf<pipelines::AutoSubtitlesOptions>(
            "Captions for a video: Kestrova transcribes it and burns captions into the picture "
            "in one of 28 styles (word-by-word for Reels/Shorts, or classic lines) and/or saves "
            "SRT/VTT files.",
            addSubtitles),
        toolOf<pipelines::TranslateOptions>(
            "Subtitles in other languages (offline translation on this computer, or Claude when "
            "chosen): SRT/VTT per language, optionally burned in, or two languages on screen at "
            "once.",
            translateSubtitles),
    };
}

// Kept apart from aiTools because speech is a family of its own in ToolFamilies.h, listed at a
// different place in the table.
std::vector<AgentTool> speechTools() {
    return {
        toolOf<pipelines::TextToSpeechOptions>(
            "Speak text with a natural on-device voice and save it as audio (48 kHz).",
            textToSpeech),
    };
}

} // namespace kestrova::agent
