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
#include <cctype>
#include <iterator>
#include <set>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> transcriptFormatNames() {
    std::vector<std::string> names;
    for (const auto& [name, format] : ToolJobs::TranscribeOptions::formatNames) {
        names.emplace_back(name);
    }
    return names;
}

AgentResult transcribe(const Args& args, Reporter& reporter) {
    using Options = ToolJobs::TranscribeOptions;
    ToolJobs::TranscribeRequest request;
    request.file = prepared(args.file(), reporter);
    if (const auto list = args.strings("formats")) {
        request.formats.clear();
        for (const std::string& given : *list) {
            const std::string entry = asciiLower(given);
            const auto match =
                std::find_if(Options::formatNames.begin(), Options::formatNames.end(),
                             [&](const auto& row) { return row.first == entry; });
            if (match == Options::formatNames.end()) {
                throw KestrovaError("formats can be: txt, timestamped, srt, vtt.");
            }
            request.formats.insert(match->second);
        }
    }
    request.language = args.language();
    return AgentResult::saved(ToolJobs::transcribe(request, reporter), std::nullopt, false);
}

AgentResult addSubtitles(const Args& args, Reporter& reporter) {
    using Options = ToolJobs::AutoSubtitlesOptions;
    ToolJobs::AutoSubtitlesRequest request;
    request.file = prepared(args.file(), reporter);
    request.burn = args.read(Options::burn);
    if (const auto names = args.strings("files")) {
        request.files = ToolJobs::subtitleFiles(*names);
    }
    request.look = look(args, captions::CaptionLook());
    if (const auto subtitles = args.optionalFile("subtitle_file")) {
        request.cues = SubtitleReader::cues(*subtitles, reporter.context());
    } else {
        request.language = args.language();
        request.hinglish = args.read(Options::hinglish);
    }
    // The agent cannot set the look's hook-title switch: asking for a hook turns it on, and
    // "auto" leaves the words to the writer.
    if (const auto given = args.string("hook_title")) {
        const std::string trimmed = Strings::trimmed(*given, Strings::kBlanks);
        request.look.hookTitle = !trimmed.empty();
        request.hook = asciiLower(trimmed) == "auto" ? std::string() : trimmed;
    } else {
        request.look.hookTitle = false;
    }
    const ToolJobs::AutoSubtitles made = ToolJobs::addSubtitles(request, reporter);
    const std::string note = std::to_string(made.lines) + " caption lines, style " +
                             captions::rawValue(request.look.style) + ".";
    return AgentResult::saved(made.files, note, false);
}

AgentResult translateSubtitles(const Args& args, Reporter& reporter) {
    using Options = ToolJobs::TranslateOptions;
    ToolJobs::TranslateRequest request;
    request.file = prepared(args.file(), reporter);
    request.targets =
        ToolJobs::targetCodes(args.strings("targets").value_or(std::vector<std::string>{}));
    request.language = args.language();
    request.dual = args.read(Options::dual);
    request.burn = args.read(Options::burn);
    request.look = look(args, Options::baseLook());
    return AgentResult::saved(ToolJobs::translateSubtitles(request, reporter), std::nullopt, false);
}

AgentResult textToSpeech(const Args& args, Reporter& reporter) {
    using Options = ToolJobs::TextToSpeechOptions;
    ToolJobs::TextToSpeechRequest request;
    static_assert(Options::maxCharacters == Args::kLongTextLimit, "one limit for long texts");
    request.text = longText(args, "text", "text_file", Options::maxCharacters);
    request.voiceID = voice(args, std::nullopt);
    request.speed = static_cast<float>(args.read(Options::speed));
    request.pitch = static_cast<float>(args.read(Options::pitch));
    request.format = audioFormat(args, "format", Options::format);
    request.hinglish = args.read(Options::hinglish);
    return AgentResult::saved(ToolJobs::textToSpeech(request, reporter), std::nullopt, false);
}

// File, language, targets and the job's switches, with the two caption-look properties of
// the lite set (style, highlight_color).
nlohmann::json translateProperties() {
    std::vector<std::string> codes;
    for (const auto& target : TavroPipelines::translatorTargets()) {
        codes.push_back(target.code);
    }
    nlohmann::json properties =
        S::props(ToolJobs::TranslateOptions::dual, ToolJobs::TranslateOptions::burn);
    properties["file"] = S::file();
    properties["language"] = S::language();
    properties["targets"] = S::strings("Up to 6 languages. hi-Latn = Hinglish.", codes);
    return withLiteLook(properties);
}

} // namespace

std::vector<AgentTool> aiTools() {
    std::vector<AgentTool> tools{
        {.name = "transcribe",
         .title = "Transcribe to files",
         .description = "Save a transcript of a video or audio file as text, timestamped text, "
                        "SRT or VTT files.",
         .properties = {{"file", S::file()},
                        {"language", S::language()},
                        {"formats",
                         S::strings(std::string(ToolJobs::TranscribeOptions::formatsHelp),
                                    transcriptFormatNames())}},
         .required = {"file"},
         .readOnly = false,
         .run = transcribe},
        {.name = "add_subtitles",
         .title = "Add subtitles",
         .description = "Captions for a video: Kestrova transcribes it and burns captions into the "
                        "picture in one of 28 styles (word-by-word for Reels/Shorts, or classic "
                        "lines) and/or saves SRT/VTT files.",
         .properties = withLook(
             {{"file", S::file()},
              {"language", S::language()},
              {"burn", S::of(ToolJobs::AutoSubtitlesOptions::burn)},
              {"files", S::strings("Subtitle files to save. Default [srt, vtt].",
                                   std::vector<std::string>{"srt", "vtt", "txt"})},
              {"subtitle_file", S::string("The person's own SRT or VTT to burn in instead of "
                                          "transcribing.")},
              {"hook_title", S::string("A title shown at the start: \"auto\" lets Kestrova "
                                       "write one, or the person's own words.")},
              {"hinglish", S::of(ToolJobs::AutoSubtitlesOptions::hinglish)}}),
         .required = {"file"},
         .readOnly = false,
         .run = addSubtitles},
        {.name = "translate_subtitles",
         .title = "Translate subtitles",
         .description = "Subtitles in other languages (offline translation on this computer, or "
                        "Claude when chosen): SRT/VTT per language, optionally burned in, or two "
                        "languages on screen at once.",
         .properties = translateProperties(),
         .required = {"file", "targets"},
         .readOnly = false,
         .run = translateSubtitles},
        {.name = "text_to_speech",
         .title = "Text to speech",
         .description = "Speak text with a natural on-device voice and save it as audio (48 kHz).",
         .properties = {{"text", S::string("The person's text (up to 10,000 characters).")},
                        {"text_file", S::string("Or their text file to read aloud.")},
                        {"voice", S::string("Voice identifier or name from list_voices.")},
                        {"voice_language",
                         S::string(
                             "Or just a language (e.g. hi, es-MX); the best voice is chosen.")},
                        {"speed", S::of(ToolJobs::TextToSpeechOptions::speed)},
                        {"pitch", S::of(ToolJobs::TextToSpeechOptions::pitch)},
                        {"hinglish", S::of(ToolJobs::TextToSpeechOptions::hinglish)},
                        {"format", S::string("Default m4a.", audioFormatNames())}},
         .required = {},
         .readOnly = false,
         .run = textToSpeech},
    };
    // Each family joins the table after its neighbour, in table order.
    const auto insertAfter = [&tools](std::string_view name, std::vector<AgentTool> family) {
        const auto after = std::find_if(tools.begin(), tools.end(), [name](const AgentTool& tool) {
            return tool.name == name;
        });
        tools.insert(after == tools.end() ? after : after + 1,
                     std::make_move_iterator(family.begin()),
                     std::make_move_iterator(family.end()));
    };
    insertAfter("translate_subtitles", dubTools());
    insertAfter("dub_video", cleanupTools());
    insertAfter("vocal_remover", editTools());
    insertAfter("ai_edit_video", shortsTools());
    insertAfter("make_shorts", writingTools());
    insertAfter("text_to_speech", videoMakerTools());
    insertAfter("text_to_video", reelTools());
    insertAfter("make_reel", aiVideoTools());
    return tools;
}

} // namespace kestrova::agent
