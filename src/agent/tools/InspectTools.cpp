#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/Args.h"
#include "agent/MediaFacts.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"

#include <algorithm>
#include <limits>
#include <map>

namespace kestrova::agent {

namespace {

AgentResult getTranscript(const Args& args, Reporter& reporter) {
    enum class Detail { Sentences = 1, Captions, Words, Plain };
    const std::filesystem::path file = args.file();
    const std::filesystem::path source = prepared(file, reporter);
    const SpeechLanguage language = args.language();
    const Detail detail = args.choice<Detail>("detail",
                                              {{"sentences", Detail::Sentences},
                                               {"captions", Detail::Captions},
                                               {"words", Detail::Words},
                                               {"plain", Detail::Plain}},
                                              Detail::Sentences);
    const Transcript transcript = SpeechEngine::transcribe(source, language, reporter);
    // Read only now: a malformed time fails after the transcription, as documented.
    const std::optional<double> givenFrom = args.time("from");
    const std::optional<double> givenTo = args.time("to");
    const double from = givenFrom.value_or(0);
    const double to = givenTo.value_or(std::numeric_limits<double>::infinity());

    std::vector<std::string> lines{file.filename().string() + " \u2014 " +
                                   MediaFacts::clock(transcript.duration) + ", " + language.id +
                                   ", " + std::to_string(transcript.words.size()) +
                                   " words. Times are seconds."};
    const auto overlaps = [&](double start, double end) { return end > from && start < to; };
    if (detail == Detail::Sentences || detail == Detail::Captions) {
        const std::vector<Cue> cues =
            detail == Detail::Sentences ? transcript.sentences(160) : transcript.cues(42, 4.5, 0.9);
        for (const Cue& cue : cues) {
            if (overlaps(cue.start, cue.end)) {
                lines.push_back("[" + oneDecimal(cue.start) + "\u2013" + oneDecimal(cue.end) +
                                "] " + cue.text);
            }
        }
    } else if (detail == Detail::Words) {
        std::string line;
        int inLine = 0;
        for (const Word& word : transcript.words) {
            if (!overlaps(word.start, word.end)) {
                continue;
            }
            line += (inLine == 0 ? "" : " | ") + twoDecimals(word.start) + " " + word.text;
            if (++inLine == 14) {
                lines.push_back(line);
                line.clear();
                inLine = 0;
            }
        }
        if (inLine > 0) {
            lines.push_back(line);
        }
    } else if (!givenFrom && !givenTo) {
        lines.push_back(transcript.plainText());
    } else {
        std::string line;
        for (const Word& word : transcript.words) {
            if (overlaps(word.start, word.end)) {
                line += (line.empty() ? "" : " ") + word.text;
            }
        }
        lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return {text, std::nullopt};
}

AgentResult inspectMedia(const Args& args, Reporter&) {
    std::string text;
    for (const auto& file : args.files()) {
        text += (text.empty() ? "" : "\n") + MediaFacts::describe(file);
    }
    return {text, std::nullopt};
}

AgentResult preview(const Args& args, Reporter& reporter) {
    const auto source = prepared(args.file(), reporter);
    std::vector<double> times;
    if (const auto& raw = args.raw(); raw.contains("times") && raw["times"].is_array()) {
        for (const auto& entry : raw["times"]) {
            // Entries that are not times are skipped, as the schema promises only seconds.
            if (const auto seconds = Args::seconds(entry); seconds && std::isfinite(*seconds)) {
                times.push_back(*seconds);
            }
        }
    }
    // At most as many exact times as spread frames, so the picture stays small.
    if (times.size() > 12) {
        throw KestrovaError("“times” can hold at most 12 times.");
    }
    const auto count = static_cast<int>(args.integer("count", 6, 1, 12));
    const auto width = static_cast<int>(args.integer("width", 320, 160, 480));
    auto sheet = MediaFacts::contactSheet(source, times, count, width, reporter.context());
    return {sheet.description, AgentImage{std::move(sheet.jpeg), "image/jpeg"}};
}

AgentResult listVoices(const Args& args, Reporter&) {
    const auto given = args.string("language");
    if (given && !given->empty()) {
        std::string code = *given;
        std::replace(code.begin(), code.end(), '_', '-');
        const auto voices = TTSEngine::voices(code);
        if (voices.empty()) {
            return {"No voices for " + *given +
                        ". Call list_voices without a language to see the languages that "
                        "have voices.",
                    std::nullopt};
        }
        std::string text = "Pass the identifier as voice. Best first.";
        for (size_t i = 0; i < voices.size() && i < 40; ++i) {
            text += "\n" + voices[i].identifier + " — " + TTSEngine::label(voices[i]) + ", " +
                    voices[i].language;
        }
        return {text, std::nullopt};
    }
    std::map<std::string, int> counts;
    for (const Voice& voice : TTSEngine::voices()) {
        ++counts[voice.language];
    }
    std::vector<std::string> groups;
    for (const auto& [language, count] : counts) {
        groups.push_back(language + " (" + std::to_string(count) + ")");
    }
    std::sort(groups.begin(), groups.end());
    std::string text = "Languages with voices: ";
    for (size_t i = 0; i < groups.size(); ++i) {
        text += (i == 0 ? "" : ", ") + groups[i];
    }
    return {text, std::nullopt};
}

} // namespace

std::vector<AgentTool> inspectTools() {
    return {
        {.name = "inspect_media",
         .title = "Inspect media",
         .description = "Facts about media files without opening them: length, resolution, "
                        "frame rate, codecs, sample rate, channels and size. Use this instead of "
                        "reading media yourself.",
         .properties = {{"files", S::files("Paths of the input files.")}},
         .required = {"files"},
         .readOnly = true,
         .run = inspectMedia},
        {.name = "get_transcript",
         .title = "Get transcript",
         .description = "What is said in a video or audio file, with timestamps, as text. Use it "
                        "to answer questions about the content or to find a moment the person "
                        "describes. For shorts, chapters, notes or clean-ups use those features "
                        "instead.",
         .properties = {{"file", S::file()},
                        {"language", S::language()},
                        {"detail",
                         S::string("sentences (default): one line per sentence with "
                                   "start\u2013end seconds. captions: short subtitle lines. "
                                   "words: every word with its start time, for exact cuts (more "
                                   "tokens). plain: text only, fewest tokens.",
                                   {"sentences", "captions", "words", "plain"})},
                        {"from", S::time("Only from this time.")},
                        {"to", S::time("Only up to this time.")}},
         .required = {"file"},
         .readOnly = true,
         .run = getTranscript},
        {.name = "preview",
         .title = "Preview frames",
         .description = "See a video (a few frames with timestamps in one small JPEG) or a photo "
                        "(one thumbnail). The only tool that returns pixels; use it to check "
                        "framing, captions or a cutout, not to learn what a file is (use "
                        "inspect_media).",
         .properties = {{"file", S::file()},
                        {"count", S::integer("Frames to show from a video, spread evenly. "
                                             "Default 6.",
                                             1, 12)},
                        {"times",
                         {{"type", "array"},
                          {"items", {{"type", {"number", "string"}}}},
                          {"maxItems", 12},
                          {"description", "Exact times to show instead of spreading them "
                                          "evenly."}}},
                        {"width",
                         S::integer("Width of each frame in pixels. Default 320.", 160, 480)}},
         .required = {"file"},
         .readOnly = true,
         .run = preview},
        {.name = "list_voices",
         .title = "List voices",
         .description = "Voices installed on this computer for text_to_speech, text_to_video, "
                        "make_reel and dub_video. Without a language, lists the languages that "
                        "have voices.",
         .properties = {{"language",
                         S::string("Language code or prefix, e.g. en, en-GB, hi, es.")}},
         .required = {},
         .readOnly = true,
         .run = listVoices},
    };
}

} // namespace kestrova::agent
