/*
 * Turns the text of a subtitle file into cues in one pass. cues gets the decoded text from
 * readUTF8, makes the line ends uniform, splits at empty lines and hands each block to cueOf,
 * which reads the two times with stamp and has timedCues time the words between them. A block that
 * doesn't parse gives nothing and reading goes on, while an exceeded limit throws and ends the
 * whole read.
 */
#include "SubtitleReader.h"

#include "Subtitles.h"
#include "Text.h"

#include "core/FileRead.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace kestrova::SubtitleReader {

namespace {

// The search goes on behind each match in the source, so inserted text is not searched again.
// `from` must not be empty: an empty match would never move forward and the loop would not end.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    size_t done = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
        result.append(text.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    result.append(text.substr(done));
    return result;
}

// The whole file as UTF-8 (an initial byte order mark dropped). Throws a sentence naming
// the file.
std::string readUTF8(const std::filesystem::path& file, const RunContext& context) {
    const std::string name = file.filename().string();
    const FileRead::Result read = FileRead::bounded(file, kMaxFileBytes, context);
    if (read.error == FileRead::Error::TooLong) {
        throw KestrovaError(name + " is larger than " + Format::bytes(kMaxFileBytes) +
                            ", the most a subtitle file may hold.");
    }
    // The log gets the full path; the sentence for the person has only the file name.
    if (read.error) {
        Log::warning("subtitles: cannot read " + file.string() +
                     (read.error == FileRead::Error::NotRegular ? ": not a regular file" : ""));
        throw KestrovaError(name + " isn't a UTF-8 text file.");
    }
    // The decoder converts when its result is assigned to a QString, so hasError means something
    // only after that assignment. The type must stay spelled out, as auto would put the conversion
    // off.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text =
        decoder(QByteArrayView(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())));
    if (decoder.hasError()) {
        throw KestrovaError(name + " isn't a UTF-8 text file.");
    }
    return text.toStdString();
}

// "<i>Hi</i>" becomes "Hi". A "<" that is never closed stays as text, and so does "<>", since the
// pattern wants at least one character between the brackets.
std::string withoutTags(const std::string& text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    return QString::fromStdString(text).remove(tag).trimmed().toStdString();
}

std::optional<Cue> cueOf(std::string_view block, const std::string& name) {
    std::vector<std::string> lines;
    // Three or more line feeds in a row leave a block that starts with an empty line; dropping
    // empty lines keeps it readable.
    for (std::string& line : Strings::split(block, "\n")) {
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    size_t timingLine = 0;
    // Lines before the timing, such as an SRT number or a WebVTT identifier, are passed over. A
    // block without an arrow, such as the "WEBVTT" header, gives no cue.
    while (timingLine < lines.size() && lines[timingLine].find("-->") == std::string::npos) {
        ++timingLine;
    }
    if (timingLine == lines.size()) {
        return std::nullopt;
    }
    const std::vector<std::string> parts = Strings::split(lines[timingLine], "-->");
    if (parts.size() != 2) {
        return std::nullopt;
    }
    // Cue settings after the end time ("align:start position:10%") are ignored.
    std::string_view endText = parts[1];
    // From " 00:00:02.000 align:start" this leaves "00:00:02.000". An end of spaces only stays as
    // it is and is refused by stamp. The view points into `parts`, which must outlive it.
    const size_t pieceStart = endText.find_first_not_of(' ');
    if (pieceStart != std::string_view::npos) {
        endText = endText.substr(pieceStart);
        endText = endText.substr(0, endText.find(' '));
    }
    const std::optional<double> start = stamp(parts[0]);
    const std::optional<double> end = stamp(endText);
    // Written as a negation of "later", this refuses cues of no length as well as reversed ones.
    if (!start || !end || !(*end > *start)) {
        return std::nullopt;
    }
    std::string joined;
    for (size_t i = timingLine + 1; i < lines.size(); ++i) {
        if (i > timingLine + 1) {
            joined += ' ';
        }
        joined += lines[i];
    }
    // Bytes are never fewer than characters: most cues are counted without ICU.
    if (static_cast<int64_t>(joined.size()) > kMaxCueCharacters &&
        Text::characterCount(joined) > kMaxCueCharacters) {
        throw KestrovaError("A subtitle in " + name + " is longer than " +
                            std::to_string(kMaxCueCharacters) +
                            " characters, the most one subtitle may hold.");
    }
    // Tags go only after the lines are joined, so one that runs over a line break is removed too.
    // The limit above was tested before this and therefore counts markup.
    std::string text = withoutTags(joined);
    if (text.empty()) {
        return std::nullopt;
    }
    // Only the words of the first cue returned are used. If none comes back, the cue keeps its
    // text and times but has no words.
    const std::vector<Cue> spread = timedCues(text, *start, *end, 10'000);
    std::vector<Word> words = spread.empty() ? std::vector<Word>{} : spread.front().words;
    return Cue(*start, *end, std::move(words), std::move(text));
}

} // namespace

std::optional<double> stamp(std::string_view text) {
    const std::string kept = Strings::trimmed(text, " \t\v\f");
    if (kept.empty()) {
        return std::nullopt;
    }
    double value = 0;
    size_t count = 0;
    // "1:02:03,5" is read as 1, then 1 × 60 + 2 = 62, then 62 × 60 + 3.5 = 3723.5. Empty pieces
    // are skipped, so ":05" is 5, and no piece is held below 60, so "90:00" is 5400.
    for (std::string& piece : Strings::split(replaced(kept, ",", "."), ":")) {
        if (piece.empty()) {
            continue;
        }
        double number = 0;
        const char* end = piece.data() + piece.size();
        const auto [at, error] = std::from_chars(piece.data(), end, number);
        // The whole piece must be a number, so "5s" fails. from_chars also accepts "inf" and
        // "nan", which the finite test refuses. A fourth piece fails by the count.
        if (error != std::errc() || at != end || !std::isfinite(number) || ++count > 3) {
            return std::nullopt;
        }
        value = value * 60 + number;
    }
    // "1e308:00:00" is a number in each piece but not a time.
    if (count == 0 || !std::isfinite(value) || value > Subtitles::kLatestTime) {
        return std::nullopt;
    }
    return value;
}

std::vector<Cue> cues(const std::filesystem::path& file, const RunContext& context) {
    const std::string name = file.filename().string();
    // Line ends must be made uniform first: "\r\n\r\n" contains no "\n\n", so a file with such
    // line ends would otherwise be one single block.
    const std::vector<std::string> blocks =
        Strings::split(replaced(readUTF8(file, context), "\r\n", "\n"), "\n\n");
    std::vector<Cue> result;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 1024 == 0) {
            context.checkCancelled();
        }
        if (std::optional<Cue> cue = cueOf(blocks[i], name)) {
            // Tested before adding, so a file with exactly the limit passes and the next readable
            // cue throws. Skipped blocks don't count.
            if (static_cast<int64_t>(result.size()) == kMaxCues) {
                throw KestrovaError(name + " holds more than " + std::to_string(kMaxCues) +
                                    " subtitles, the most one file may hold.");
            }
            result.push_back(std::move(*cue));
        }
    }
    if (result.empty()) {
        throw KestrovaError("No subtitles found in " + name + ".");
    }
    return result;
}

} // namespace kestrova::SubtitleReader
