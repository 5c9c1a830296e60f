/*
 * Saves a transcript as text and subtitle files, and turns one into translated subtitle cues. For
 * writing, formatInfo gives a format its label and file name parts, textOf renders its content,
 * and the text goes to a temporary file that takes the final name once complete. For translating,
 * whole sentences go through a translator passed in by the caller, and captionChunks then cuts the
 * answers into short cues.
 */
#include "TranscriptFiles.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "language/Subtitles.h"
#include "language/Text.h"
#include "pipelines/TranslateJob.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

namespace kestrova {

namespace {

// The views point at string literals, so they outlive the struct; rawValue relies on that when it
// returns the label.
struct FormatInfo {
    std::string_view label;
    // Empty for the two subtitle formats, which keep the input's base name: “talk.srt” beside
    // “talk transcript.txt”.
    std::string_view suffix;
    std::string_view ext;
};

FormatInfo formatInfo(TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::txt:
        return {"Text (.txt)", "transcript", "txt"};
    case TranscriptFormat::timestamped:
        return {"Text with timestamps", "transcript timed", "txt"};
    case TranscriptFormat::srt:
        return {"Subtitles (.srt)", "", "srt"};
    case TranscriptFormat::vtt:
        return {"Web subtitles (.vtt)", "", "vtt"};
    }
    // Reached only by a value outside the enum. Leaving out a default case lets a compiler warn
    // when a new format has no entry.
    return {};
}

std::string textOf(const Transcript& transcript, TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::txt:
        return transcript.plainText();
    case TranscriptFormat::timestamped:
        return transcript.timestampedText();
    case TranscriptFormat::srt:
        return Subtitles::srt(transcript.cues());
    case TranscriptFormat::vtt:
        return Subtitles::vtt(transcript.cues());
    }
    return {};
}

// The text under a free name made from `input`, written whole before it takes that name.
std::filesystem::path writeTranscriptText(const std::string& text,
                                          const std::filesystem::path& input,
                                          std::string_view suffix, std::string_view ext,
                                          const RunContext& context) {
    PendingFile pending(Output::url(input, suffix, ext, context));
    std::ofstream out(pending.tempPath(), std::ios::binary | std::ios::trunc);
    out << text;
    // The stream buffers, so a full disk may show only at this flush; the result of close() is not
    // looked at.
    if (!out.flush()) {
        // Taken first, because logging and building the message could overwrite errno.
        const std::error_code error(errno, std::generic_category());
        Log::warning("transcript: could not write " + pending.tempPath().string() + ": " +
                     error.message());
        throw KestrovaError(
            Output::writeFailureText(error, "The result could not be saved as “" +
                                                pending.finalPath().filename().string() + "”."));
    }
    out.close();
    return pending.commit();
}

} // namespace

std::string_view TranscriptFormats::rawValue(TranscriptFormat format) {
    return formatInfo(format).label;
}

// Labels are compared byte for byte, so rewording one in formatInfo makes its old wording give
// none.
std::optional<TranscriptFormat> TranscriptFormats::fromRawValue(std::string_view raw) {
    for (const TranscriptFormat format : allCases) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

Transcript pipelines::reviewedTranscript(const std::vector<Cue>& cues) {
    Transcript transcript;
    for (const Cue& cue : cues) {
        // Only the words are copied; a cue's text is not read, so a correction has to be in its
        // words to reach the files.
        transcript.words.insert(transcript.words.end(), cue.words.begin(), cue.words.end());
    }
    // The end of the last cue, not the latest end found, so the cues have to be in time order.
    transcript.duration = cues.empty() ? 0 : cues.back().end;
    return transcript;
}

std::vector<std::filesystem::path>
pipelines::writeTranscript(const Transcript& transcript, const std::filesystem::path& input,
                           const std::set<TranscriptFormat>& formats, Reporter& reporter) {
    std::vector<std::filesystem::path> written;
    // Walking allCases instead of the set fixes the order: a request for srt and txt writes txt
    // first.
    for (const TranscriptFormat format : TranscriptFormats::allCases) {
        if (!formats.contains(format)) {
            continue;
        }
        reporter.checkCancelled();
        const FormatInfo file = formatInfo(format);
        written.push_back(writeTranscriptText(textOf(transcript, format), input, file.suffix,
                                              file.ext, reporter.context()));
    }
    return written;
}

std::vector<Cue> pipelines::translatedCues(const Transcript& transcript, std::string_view language,
                                           const std::string& target, const Translate& translate) {
    const std::vector<Cue> sentences = transcript.sentences();
    std::vector<std::string> lines;
    lines.reserve(sentences.size());
    for (const Cue& sentence : sentences) {
        lines.push_back(sentence.text);
    }
    // Without a hyphen, find gives npos and the whole code is kept.
    const std::string source(language.substr(0, language.find('-')));
    const std::vector<std::string> translated = translate(lines, source, target);
    // A short answer would silently drop the end of the subtitles.
    if (translated.size() < sentences.size()) {
        Log::warning("translation: " + std::to_string(translated.size()) + " lines for " +
                     std::to_string(sentences.size()));
        throw KestrovaError("Translation failed: some lines came back without a translation.");
    }
    std::vector<Cue> spans;
    // Lines are matched to sentences by position alone. Extra lines at the end of the answer are
    // ignored.
    for (size_t i = 0; i < sentences.size(); ++i) {
        // The recogniser's word times belong to the original words, so the new cue has none;
        // captionChunks works from the text, start and end.
        spans.emplace_back(sentences[i].start, sentences[i].end, std::vector<Word>{},
                           translated[i]);
    }
    return pipelines::captionChunks(spans);
}

} // namespace kestrova
