/*
 * Answers questions about media and installed voices without saving a result file: transcripts,
 * file facts, preview frames and voice lists. Each handler reads its arguments, asks the speech,
 * media or voice layer, and returns text directly in an AgentResult; the preview adds a JPEG. The
 * transcript and preview handlers pass their input through prepared first, while the facts handler
 * describes the files as named.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/Args.h"
#include "agent/InspectOptions.h"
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

// Transcribes the whole file, then narrows the result to the from/to window while building the
// text. The window therefore shortens the reply, not the transcription. The first line is a
// heading whose word count and length cover the full transcript, even when a window is given.
AgentResult getTranscript(const Args& args, Reporter& reporter) {
    using Options = GetTranscriptOptions;
    using Detail = Options::Detail;
    // Both paths are kept: the prepared source is what gets transcribed, while the heading shows
    // the name of the file the person gave.
    const std::filesystem::path file = args.read(CommonOptions::file);
    const std::filesystem::path source = prepared(file, reporter);
    const SpeechLanguage language = args.read(CommonOptions::language);
    const Detail detail = args.read(Options::detail);
    const Transcript transcript = SpeechEngine::transcribe(source, language, reporter);
    // Read only now: a malformed time fails after the transcription, as documented.
    const std::optional<double> givenFrom = args.read(Options::from);
    const std::optional<double> givenTo = args.read(Options::to);
    const double from = givenFrom.value_or(0);
    // An open end is infinity, so the start < to test below holds for every finite start and needs
    // no special case.
    const double to = givenTo.value_or(std::numeric_limits<double>::infinity());

    std::vector<std::string> lines{file.filename().string() + " \u2014 " +
                                   MediaFacts::clock(transcript.duration) + ", " + language.id +
                                   ", " + std::to_string(transcript.words.size()) +
                                   " words. Times are seconds."};
    // A piece counts when part of it lies inside the window; merely touching an edge does not.
    // With from 12 and to 20, a cue at 10–12 is left out, one at 11–13 is kept whole, and one
    // starting at 20 is left out.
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
            // Fourteen words make a line, each with its own start time. Thirty matching words give
            // lines of 14, 14 and 2; the last, short one is added after the loop.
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
        // Pushed even when no word fell inside the window; the reply is then the heading followed
        // by an empty line.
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
    for (const auto& file : args.read(CommonOptions::files)) {
        text += (text.empty() ? "" : "\n") + MediaFacts::describe(file);
    }
    return {text, std::nullopt};
}

// Makes one contact sheet from the prepared source. Exact times, a frame count and a width are all
// handed to MediaFacts::contactSheet, which gets an empty list of times when the call gave none
// that could be used.
AgentResult preview(const Args& args, Reporter& reporter) {
    using Options = PreviewOptions;
    const auto source = prepared(args.read(CommonOptions::file), reporter);
    const std::string key(Options::times.name);
    std::vector<double> times;
    // Read from the raw JSON so that each entry can be judged alone. A missing key or a value that
    // is not an array leaves times empty instead of failing.
    if (const auto& raw = args.raw(); raw.contains(key) && raw[key].is_array()) {
        for (const auto& entry : raw[key]) {
            // Entries that are not times are skipped, as the schema promises only seconds.
            if (const auto seconds = Args::seconds(entry); seconds && std::isfinite(*seconds)) {
                times.push_back(*seconds);
            }
        }
    }
    // At most as many exact times as spread frames, so the picture stays small.
    if (int64_t(times.size()) > Options::times.maxItems) {
        throw KestrovaError("“" + key + "” can hold at most " +
                            std::to_string(Options::times.maxItems) + " times.");
    }
    const auto count = static_cast<int>(args.read(Options::count));
    const auto width = static_cast<int>(args.read(Options::width));
    auto sheet = MediaFacts::contactSheet(source, times, count, width, reporter.context());
    return {sheet.description, AgentImage{std::move(sheet.jpeg), "image/jpeg"}};
}

// Has two modes: with a language it lists matching voices and their identifiers, and without one
// it lists the languages and how many voices each has. An empty string counts as no language.
AgentResult listVoices(const Args& args, Reporter&) {
    const auto given = args.read(ListVoicesOptions::language);
    if (given && !given->empty()) {
        std::string code = *given;
        // Underscores become hyphens before the lookup, so "en_US" is searched as "en-US". The
        // message for no match still quotes the spelling that was given.
        std::replace(code.begin(), code.end(), '_', '-');
        const auto voices = TTSEngine::voices(code);
        if (voices.empty()) {
            return {"No voices for " + *given +
                        ". Call list_voices without a language to see the languages that "
                        "have voices.",
                    std::nullopt};
        }
        std::string text = "Pass the identifier as voice. Best first.";
        // Keeps the order in which the engine returned the voices, which is what the heading's
        // "Best first" rests on, and stops after 40 to keep the reply short.
        for (size_t i = 0; i < voices.size() && i < 40; ++i) {
            text += "\n" + voices[i].identifier + " — " + TTSEngine::label(voices[i]) + ", " +
                    voices[i].language;
        }
        return {text, std::nullopt};
    }
    std::map<std::string, int> counts;
    for (const Voice& voice : TTSEngine::voices()) {
        // A language seen for the first time starts at zero, so this counts voices per exact
        // language code; "en-US" and "en-GB" stay separate entries.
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
    // These handlers return an AgentResult directly instead of going through AgentResult::saved,
    // and each entry passes true as the last argument of toolOf, which the tool families that save
    // files leave at its default.
    return {
        toolOf<InspectMediaOptions>(
            "Facts about media files without opening them: length, resolution, frame rate, "
            "codecs, sample rate, channels and size. Use this instead of reading media yourself.",
            inspectMedia, true),
        toolOf<GetTranscriptOptions>(
            "What is said in a video or audio file, with timestamps, as text. Use it to answer "
            "questions about the content or to find a moment the person describes. For shorts, "
            "chapters, notes or clean-ups use those features instead.",
            getTranscript, true),
        toolOf<PreviewOptions>(
            "See a video (a few frames with timestamps in one small JPEG) or a photo (one "
            "thumbnail). The only tool that returns pixels; use it to check framing, captions or "
            "a cutout, not to learn what a file is (use inspect_media).",
            preview, true),
        toolOf<ListVoicesOptions>(
            "Voices installed on this computer for text_to_speech, text_to_video, make_reel and "
            "dub_video. Without a language, lists the languages that have voices.",
            listVoices, true),
    };
}

} // namespace kestrova::agent
