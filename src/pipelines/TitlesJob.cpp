/*
 * Makes a Markdown document of titles, description, hashtags and chapters from a recording.
 * titlesAndChapters() transcribes the file, youtubeKit() composes the text, and the result is
 * written once it is complete. Free-form answers from the language model pass through cleaning
 * helpers before they are used, since they may carry labels, list markers or Markdown. Chapter
 * positions are computed from the pauses between sentences without the model, which only helps to
 * name them. Key words stand in for its hashtags and chapter names when no model is available.
 */
#include "TitlesJob.h"

#include "AIPipelines.h"
#include "Keywords.h"
#include "core/Format.h"
#include "core/QtStrings.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/Text.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova {

namespace {

// The first prompt in writeTitles() spells out the number 5 in its text, so a change here needs
// the same change there.
constexpr int kMaxTitles = 5;
constexpr int kTopUps = 2;
constexpr int kMaxTags = 15;
constexpr size_t kFewTags = 4;
constexpr int kTitlesSentenceChars = 220;
// The sizes the platforms take: a chapter name is a few words, a description 5,000
// characters; a longer answer is cut there.
constexpr int64_t kChapterWords = 8;
constexpr int64_t kChapterCharacters = 80;
constexpr int64_t kDescriptionCharacters = 5'000;

const std::string kTitlesInstructions =
    "You write YouTube metadata from transcripts. Be specific to what is said. Output only what "
    "is asked: no labels, no headings, no Markdown, no preamble.";

// A list marker at the start of a line: a run of - * • # > with the blanks after it, a
// number of one or two digits in front of a full stop or closing parenthesis (not a
// number's own decimal point), or an opening quotation mark.
const QRegularExpression& listMarker() {
    // Each alternative takes at least one character, which lets cleanLines() apply it repeatedly
    // and still come to an end. "12) Five ways" loses "12) ", while "3.5 million bees" stays whole
    // because a digit follows the full stop.
    static const QRegularExpression marker(
        QStringLiteral("^(?:[-*•#>]+\\s*|\\(?\\d{1,2}[.)](?!\\d)\\s*|[\"“]\\s*)"));
    return marker;
}

// Accepts all three line endings and drops empty lines. A line holding only spaces still comes
// through; cleanLines() removes it.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (const QString& line : qstring(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                                   Qt::SkipEmptyParts)) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

// Lines of a title answer that can stand as titles.
std::vector<std::string> usable(std::string_view answer) {
    std::vector<std::string> titles;
    for (std::string& line : pipelines::cleanLines(answer)) {
        const int64_t length = Text::characterCount(line);
        // The prompts ask for under 70 characters, but up to 100 are accepted. The word "title"
        // rules a line out because it marks an introduction: "Here are 5 YouTube titles:" has too
        // long a label for cleanLines() to cut, and is dropped here.
        if (length >= 8 && length <= 100 && !qstring(line).toLower().contains(u"title")) {
            titles.push_back(std::move(line));
        }
    }
    return titles;
}

// The first letter of every word upper case, the rest lower case.
std::string capitalised(const std::string& text) {
    QString out = qstring(text);
    bool wordStart = true;
    for (QChar& c : out) {
        // Combining marks count as part of the word, so the letter after an accent written as its
        // own character is not taken for a new start. "climate change, co2" becomes "Climate
        // Change, Co2".
        const bool inWord = c.isLetterOrNumber() || c.isMark();
        if (inWord) {
            c = wordStart ? c.toUpper() : c.toLower();
        }
        wordStart = !inWord;
    }
    return out.toStdString();
}

std::string chapterName(const std::string& text, std::string_view language,
                        const std::unordered_set<std::string>& unsure, const RunContext& context) {
    // Worked out before the model is asked, because it serves both as the name without a model and
    // as the name when the request fails.
    const std::string fromKeywords =
        capitalised(Strings::joined(pipelines::keywords(text, 3, language, unsure), ", "));
    if (!LLM::isAvailable()) {
        return fromKeywords;
    }
    try {
        const std::string answer =
            LLM::ask("Section of a video transcript:\n" + Text::firstCharacters(text, 2500) +
                         "\n\nName this chapter in 2 to 5 words. Output only the name.",
                     "You name YouTube chapters. No quotes or numbering.", 0.3, context);
        const std::string name = Text::trimmedOf(answer, "\"“”*\n ");
        // Only the first line counts; without a line break find() gives npos and substr() keeps
        // the whole answer. The character limit comes after the word limit, so eight very long
        // words are still cut.
        return Text::firstCharacters(
            Strings::firstWords(name.substr(0, name.find('\n')), kChapterWords),
            kChapterCharacters);
    } catch (const std::exception&) {
        // The key words name it; Cancelled is no std::exception and passes.
        return fromKeywords;
    }
}

std::string description(const std::string& answer) {
    std::vector<std::string> kept;
    for (const std::string& line : Strings::split(answer, "\n")) {
        const QString lower = qstring(line).toLower();
        // These tests run before the stars are erased below, since a bold heading is recognised by
        // its leading "**".
        if (lower.startsWith(u"title") || lower.startsWith(u"description") ||
            line.starts_with("**") || line.starts_with("#")) {
            continue;
        }
        kept.push_back(line);
    }
    std::string text = Strings::trimmed(Strings::joined(kept, "\n"));
    // Stars left inside the text go, while the "- " bullets the prompt asks for stay. The length
    // limit comes last, so it applies to the cleaned text.
    std::erase(text, '*');
    return Text::firstCharacters(text, kDescriptionCharacters);
}

} // namespace

std::vector<std::string> pipelines::hashtags(std::string_view text) {
    // A tag needs 2 to 40 letters, digits or underscores after the #: "#a" is no tag, and
    // "#how-to" gives "#how". Repeats are kept; writeHashtags() removes them.
    const QRegularExpression tag(QStringLiteral("#[\\p{L}\\p{N}_]{2,40}"));
    std::vector<std::string> tags;
    auto matches = tag.globalMatch(qstring(text));
    while (matches.hasNext()) {
        tags.push_back(matches.next().captured(0).toStdString());
    }
    return tags;
}

std::vector<std::string> pipelines::cleanLines(std::string_view answer) {
    std::vector<std::string> lines;
    for (const std::string& piece : splitLines(answer)) {
        QString line = qstring(Strings::trimmed(piece, Strings::kBlanks));
        // Markers can be stacked, so they are removed until none is left at the start: a line
        // beginning with a dash, then "1.", then an opening quotation mark takes three rounds.
        for (auto match = listMarker().match(line); match.hasMatch() && match.capturedLength() > 0;
             match = listMarker().match(line)) {
            line.remove(0, match.capturedLength());
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0) {
            const QString label = line.left(colon);
            // Cuts a short label off the front: "Title 1: How bees talk" keeps what follows the
            // colon. "Bees: a love story" stays whole, because its label does not contain "title".
            if (Text::characterCount(label.toStdString()) <= 21 &&
                label.toLower().contains(u"title")) {
                line = line.mid(colon + 1);
            }
        }
        line.remove(QStringLiteral("**"));
        line.remove(u'*');
        // The stars must be gone by now: in a bold, quoted title they stand outside the closing
        // quotation mark and would keep it from being trimmed.
        const std::string cleaned = Text::trimmedOf(line.toStdString(), "\"“” ");
        if (!cleaned.empty()) {
            lines.push_back(cleaned);
        }
    }
    return lines;
}

// Chapters begin after the longest pauses, as long as they lie far enough apart. The first
// sentence always opens one, and without sentences the single chapter "Intro" is returned.
std::vector<pipelines::ChapterPoint> pipelines::chapters(const std::vector<Cue>& sentences,
                                                         double duration, std::string_view language,
                                                         const RunContext& context) {
    if (sentences.empty()) {
        return {{0, "Intro"}};
    }
    // A NaN, infinite or negative duration counts as 0, which leads to the minimum target below;
    // converting a NaN to size_t would be undefined.
    const double length = std::isfinite(duration) && duration > 0 ? duration : 0;
    // One chapter for each full 90 seconds, kept between 3 and 10: 600 s gives 6, anything under
    // 360 s gives 3, and 900 s or more gives 10.
    const size_t target = static_cast<size_t>(std::clamp(std::trunc(length / 90), 3.0, 10.0));
    std::vector<std::pair<double, size_t>> candidates;
    // Starts at 1 because a candidate is the pause before a sentence, and the first sentence has
    // none before it.
    for (size_t i = 1; i < sentences.size(); ++i) {
        candidates.emplace_back(sentences[i].start - sentences[i - 1].end, i);
    }
    // Longest pause first; the stable sort leaves equal pauses in spoken order, so the earlier one
    // is tried first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Half the average chapter length, but at least 10 s: 600 s with 6 chapters gives 50 s, while
    // 30 s with 3 would give 5 and is raised to 10.
    const double spacing = std::max(length / (2.0 * static_cast<double>(target)), 10.0);
    std::vector<size_t> chosen{0};
    for (const auto& [pause, index] : candidates) {
        if (chosen.size() >= target) {
            break;
        }
        const double start = sentences[index].start;
        // A candidate must be more than `spacing` away from every start chosen so far, not just
        // the latest, because candidates come in order of pause and not of time. The target may
        // therefore not be reached.
        if (std::all_of(chosen.begin(), chosen.end(), [&](size_t other) {
                return std::abs(start - sentences[other].start) > spacing;
            })) {
            chosen.push_back(index);
        }
    }
    // Back into spoken order: the loop below takes the next chosen index as the end of the current
    // chapter.
    std::sort(chosen.begin(), chosen.end());
    std::vector<Word> heard;
    for (const Cue& sentence : sentences) {
        heard.insert(heard.end(), sentence.words.begin(), sentence.words.end());
    }
    // Collected once over the whole recording, so every chapter's key words are judged against the
    // same set.
    const std::unordered_set<std::string> unsure = unsureWords(heard);
    std::vector<ChapterPoint> points;
    for (size_t k = 0; k < chosen.size(); ++k) {
        context.checkCancelled();
        // The end is exclusive, and the last chapter runs to the final sentence.
        const size_t end = k + 1 < chosen.size() ? chosen[k + 1] : sentences.size();
        std::vector<std::string> texts;
        for (size_t i = chosen[k]; i < end; ++i) {
            texts.push_back(sentences[i].text);
        }
        // The first chapter starts at 0 even when speech begins later, since YouTube expects a
        // chapter list to begin at 0:00.
        ChapterPoint point{k == 0 ? 0 : sentences[chosen[k]].start,
                           chapterName(Strings::joined(texts, " "), language, unsure, context)};
        if (k == 0 && point.name.empty()) {
            point.name = "Intro";
        }
        points.push_back(std::move(point));
    }
    return points;
}

namespace pipelines {
namespace {

// Up to kMaxTitles different titles: a first answer, topped up while it has too few.
std::vector<std::string> writeTitles(const std::string& excerpt, const RunContext& context) {
    // An exception from this first request leaves the function; only the top-up requests below are
    // caught, because by then there may be titles worth keeping.
    std::vector<std::string> titles = usable(
        LLM::ask(excerpt + "\n\nWrite 5 different click-worthy but honest YouTube titles for this "
                           "video, each under 70 characters. Output exactly 5 lines, one title per "
                           "line, nothing else.",
                 kTitlesInstructions, 0.7, context));
    // Top-up lines are compared by sentenceKey() and not by their raw text, so the keys of the
    // titles already held are entered first.
    std::set<std::string> keys;
    for (const std::string& kept : titles) {
        keys.insert(pipelines::sentenceKey(kept));
    }
    // At most two further requests, each asking only for what is lacking: with 3 usable titles the
    // prompt asks for 2 more. The titles so far are listed in it to steer the model away from
    // repeats.
    for (int round = 0; round < kTopUps && titles.size() < kMaxTitles; ++round) {
        std::string answer;
        try {
            answer = LLM::ask(excerpt + "\n\nThese YouTube titles are already taken:\n" +
                                  Strings::joined(titles, "\n") + "\n\nWrite " +
                                  std::to_string(kMaxTitles - titles.size()) +
                                  " more, different from those, each under 70 characters. "
                                  "One title per line, nothing else.",
                              kTitlesInstructions, 0.8, context);
        } catch (const std::exception&) {
            break; // fewer titles; Cancelled is no std::exception and passes
        }
        for (std::string& line : usable(answer)) {
            // insert() reports false for a key already present, which also catches a repeat within
            // the same answer.
            if (keys.insert(pipelines::sentenceKey(line)).second) {
                titles.push_back(std::move(line));
            }
        }
    }
    // An answer may hold more lines than were asked for; the earliest titles stay.
    if (titles.size() > kMaxTitles) {
        titles.resize(kMaxTitles);
    }
    return titles;
}

// Up to kMaxTags different hashtags from the writer, with the transcript's keywords
// (`keyTagLine`) added when it gives few.
std::vector<std::string> writeHashtags(const std::string& plain, const std::string& keyTagLine,
                                       const RunContext& context) {
    std::vector<std::string> tags =
        hashtags(LLM::ask("Transcript:\n" + Text::firstCharacters(plain, 4000) +
                              "\n\nList 12 relevant hashtags, each starting with #, on one line "
                              "separated by spaces.",
                          kTitlesInstructions, 0.4, context));
    // Four tags or fewer count as few. The key-word tags go behind the writer's own, so these keep
    // their place when the list is cut to 15.
    if (tags.size() <= kFewTags) {
        for (std::string& tag : hashtags(keyTagLine)) {
            tags.push_back(std::move(tag));
        }
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& tag : tags) {
        // The first of equal tags is kept in its position. Equality is by exact spelling, upper
        // and lower case included.
        if (unique.size() < kMaxTags && seen.insert(tag).second) {
            unique.push_back(std::move(tag));
        }
    }
    return unique;
}

} // namespace
} // namespace pipelines

// The title heads the document and also stands in for the suggestions when none are usable. The
// model requests run one after another, and an exception that leaves any of them ends the whole
// kit without a partial text.
std::string pipelines::youtubeKit(const Transcript& transcript, const std::string& title,
                                  std::string_view language, const RunContext& context) {
    const std::vector<Cue> sentences = transcript.sentences(kTitlesSentenceChars);
    const std::string plain = transcript.plainText();
    std::string text = "# " + title + "\n\n";
    std::vector<std::string> keyTags;
    for (std::string word : keywords(plain, 10, language, unsureWords(transcript.words))) {
        // A space would end a hashtag, so a key phrase is closed up: "machine learning" becomes
        // "#machinelearning".
        std::erase(word, ' ');
        keyTags.push_back("#" + word);
    }
    const std::string keyTagLine = Strings::joined(keyTags, " ");
    // Without a model the document gives the reason and goes straight to the key-word hashtags.
    if (!LLM::isAvailable()) {
        text += "> " + LLM::unavailableReason() +
                " Titles and description need an AI writer; chapters and hashtags below are "
                "made without it.\n\n## Hashtags\n\n" +
                keyTagLine + "\n\n";
    } else {
        const std::string excerpt = "Transcript:\n" + Text::firstCharacters(plain, 7000);
        const std::vector<std::string> titles = writeTitles(excerpt, context);
        const std::string about = description(
            LLM::ask(excerpt + "\n\nWrite the YouTube description: two short paragraphs in your "
                               "own words (do not copy the transcript), then 3 to 5 lines "
                               "starting with '- ' saying what viewers learn.",
                     kTitlesInstructions, 0.5, context));
        const std::vector<std::string> unique = writeHashtags(plain, keyTagLine, context);
        text += "## Titles\n\n";
        if (titles.empty()) {
            text += "- " + title + "\n";
        }
        for (const std::string& line : titles) {
            text += "- " + line + "\n";
        }
        text += "\n## Description\n\n" + about + "\n\n## Hashtags\n\n" +
                Strings::joined(unique, " ") + "\n\n";
    }
    std::vector<std::string> lines;
    // Runs in both cases, as chapterName() falls back to key words by itself.
    for (const auto& point : chapters(sentences, transcript.duration, language, context)) {
        lines.push_back(Format::time(point.start) + " " + point.name);
    }
    return text + "## Chapters\n\n" + Strings::joined(lines, "\n") + "\n";
}

std::vector<std::filesystem::path> pipelines::titlesAndChapters(const TitlesRequest& request,
                                                                Reporter& reporter) {
    const Transcript transcript =
        SpeechEngine::transcribe(request.file, request.language, reporter, {0, 0.6});
    reporter.status("Writing titles, description, chapters and hashtags…");
    // The file's name without its extension serves as the title. The document is complete before
    // write() is called, so a failure or a cancel while composing it writes nothing.
    const std::string document = pipelines::youtubeKit(transcript, request.file.stem().string(),
                                                       request.language.id, reporter.context());
    return {
        pipelines::write(document, request.file, "titles and chapters", "md", reporter.context())};
}

} // namespace kestrova
