/*
 * Scores the words of a caption line and marks the best one if it scores high enough; an optional
 * writer may then move the mark. Stop list, emoji keys and the writer's answers are matched
 * against words in the form normalised() gives. mark() scores the whole list before it sends the
 * first batch, and readAnswer() then changes the cues in place, so a line the writer skips or
 * garbles keeps the mark it has.
 */
#include "captions/Emphasis.h"

#include "core/KestrovaError.h"
#include "core/QtStrings.h"
#include "core/Strings.h"
#include "language/LLM.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace kestrova::captions::Emphasis {
namespace {

// Works in grapheme clusters, so an accented letter or an emoji of several code points counts as
// one character in lengths and trimming. Empty text gives an empty list.
std::vector<QString> characters(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        out.push_back(text.mid(from, to - from));
        from = to;
    }
    return out;
}

bool hasNumber(const QString& text) {
    // Code points are tested, not UTF-16 units, so digits beyond U+FFFF are seen whole. The two
    // number categories add signs such as Ⅳ and ½.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c) || QChar::category(c) == QChar::Number_Letter ||
            QChar::category(c) == QChar::Number_Other) {
            return true;
        }
    }
    return false;
}

// The first code point decides for the cluster. Unicode counts currency signs as symbols, so
// normalised() keeps the $ of "$5".
bool isPunctuation(const QString& character) {
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() && QChar::isPunct(char32_t(scalars.front()));
}

} // namespace

const std::unordered_set<std::string>& stop() {
    static const std::unordered_set<std::string> words{
        "the",   "a",    "an",   "and",  "or",    "but",    "to",   "of",   "in",    "on",
        "at",    "for",  "with", "is",   "are",   "was",    "were", "be",   "been",  "it",
        "this",  "that", "i",    "you",  "we",    "they",   "he",   "she",  "my",    "your",
        "our",   "so",   "just", "like", "do",    "did",    "have", "has",  "had",   "not",
        "no",    "yes",  "can",  "will", "would", "about",  "what", "when", "then",  "there",
        "here",  "if",   "as",   "from", "by",    "me",     "him",  "her",  "them",  "us",
        "its",   "all",  "one",  "get",  "got",   "really", "very", "know", "think", "going",
        "gonna", "want", "um",   "uh",   "okay",  "right"};
    return words;
}

// The order matters: emoji() returns the first entry that fits. Keys must be lower case, as they
// are compared with normalised words.
const std::vector<std::pair<std::string, std::string>>& emojiMap() {
    static const std::vector<std::pair<std::string, std::string>> map{
        {"money", "💰"},       {"cash", "💰"},         {"dollar", "💵"},       {"rich", "🤑"},
        {"price", "🏷️"}, {"free", "🎁"},         {"sale", "🛍️"},   {"love", "❤️"},
        {"heart", "❤️"},  {"happy", "😄"},        {"sad", "😢"},          {"cry", "😭"},
        {"laugh", "😂"},       {"funny", "😂"},        {"fire", "🔥"},         {"hot", "🔥"},
        {"crazy", "🤯"},    {"insane", "🤯"},    {"mind", "🧠"},      {"brain", "🧠"},
        {"smart", "🧠"},    {"idea", "💡"},         {"time", "⏰"},         {"fast", "⚡️"},
        {"quick", "⚡️"},  {"speed", "⚡️"},   {"power", "⚡️"},   {"energy", "⚡️"},
        {"win", "🏆"},         {"best", "🏆"},         {"top", "🔝"},          {"goal", "🎯"},
        {"target", "🎯"},      {"success", "🚀"},      {"grow", "📈"},         {"growth", "📈"},
        {"rocket", "🚀"},      {"launch", "🚀"},       {"start", "🚀"},        {"stop", "🛑"},
        {"never", "🚫"},       {"wrong", "❌"},        {"mistake", "❌"},      {"secret", "🤫"},
        {"look", "👀"},        {"watch", "👀"},        {"see", "👀"},          {"eat", "🍽️"},
        {"food", "🍕"},        {"coffee", "☕️"},  {"sleep", "😴"},        {"work", "💼"},
        {"job", "💼"},         {"business", "💼"},     {"phone", "📱"},        {"computer", "💻"},
        {"code", "💻"},        {"music", "🎵"},        {"song", "🎵"},         {"video", "🎬"},
        {"camera", "📸"},   {"photo", "📸"},     {"book", "📚"},         {"learn", "📚"},
        {"study", "📚"},       {"health", "💪"},       {"strong", "💪"},       {"gym", "🏋️"},
        {"run", "🏃"},         {"world", "🌍"},        {"home", "🏠"},         {"car", "🚗"},
        {"travel", "✈️"}, {"question", "❓"},     {"why", "🤔"},       {"think", "🤔"},
        {"wow", "😮"},         {"amazing", "🤩"},   {"perfect", "👌"},      {"easy", "👌"},
        {"danger", "⚠️"}, {"warning", "⚠️"}, {"problem", "⚠️"}, {"hack", "🛠️"},
        {"tip", "💡"},         {"trick", "🪄"},     {"magic", "🪄"},     {"ai", "🤖"},
        {"robot", "🤖"},    {"new", "✨"},          {"first", "🥇"},     {"million", "💸"},
        {"billion", "💸"}};
    return map;
}

std::string normalised(std::string_view word) {
    const std::vector<QString> chars = characters(qstring(word).toLower());
    size_t first = 0;
    size_t last = chars.size();
    while (first < last && isPunctuation(chars[first])) {
        ++first;
    }
    // A word of punctuation alone is used up by the first loop, and last > first then ends this
    // one, giving an empty result. Marks inside a word stay: "Don't!" becomes "don't".
    while (last > first && isPunctuation(chars[last - 1])) {
        --last;
    }
    QString out;
    for (size_t i = first; i < last; ++i) {
        out += chars[i];
    }
    return out.toStdString();
}

std::optional<std::string> emoji(std::string_view word) {
    const std::string key = normalised(word);
    const QString text = QString::fromStdString(key);
    const size_t length = characters(text).size();
    // Equality and prefix are tested in the same pass, so list order ranks above an exact match.
    // "starting" is 3 characters longer than "start" and gets 🚀; "sadness" is 4 longer than "sad"
    // and gets nothing.
    for (const auto& [candidate, symbol] : emojiMap()) {
        if (key == candidate) {
            return symbol;
        }
        // Keys are ASCII, so their byte length is their character count.
        if (key.starts_with(candidate) && length <= candidate.size() + 3) {
            return symbol;
        }
    }
    // Tested last, so a key wins over the digit sign: "top10" gives 🔝, "2024" gives 🔢.
    if (hasNumber(text)) {
        return std::string("🔢");
    }
    return std::nullopt;
}

bool isEmoji(std::string_view character) {
    for (const char32_t c : qstring(character).toUcs4()) {
        const auto scalar = UChar32(c);
        // Digits, # and * carry the Emoji property too, and the U+2000 bound keeps them out. ❤
        // (U+2764) has no Emoji_Presentation and gets in by the second test.
        if (u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION) ||
            (u_hasBinaryProperty(scalar, UCHAR_EMOJI) && scalar > 0x2000)) {
            return true;
        }
    }
    return false;
}

// A score of 0 rules the word out, since mark() wants more than 0. "money!" gives 0.3 * 5 = 1.5,
// plus 2.5 for its emoji and 1.5 for the exclamation mark: 5.5.
double score(const Word& word, int index) {
    const std::string key = normalised(word.text);
    if (stop().count(key) > 0) {
        return 0;
    }
    const QString text = QString::fromStdString(key);
    const bool number = hasNumber(text);
    const size_t length = characters(text).size();
    // "ai" stops here although it has an emoji key, while "5" goes on because it is a number.
    if (length < 3 && !number) {
        return 0;
    }
    double value = 0.3 * double(length);
    if (number) {
        value += 3;
    }
    if (emoji(key)) {
        value += 2.5;
    }
    const QString written = QString::fromStdString(word.text);
    // The first word of a line may be capitalised just for its place, so it earns nothing. The
    // text as written is needed, as the key is lower case.
    if (index != 0 && !written.isEmpty()) {
        const QList<uint> scalars = written.toUcs4();
        if (QChar::isUpper(char32_t(scalars.front()))) {
            value += 1;
        }
    }
    if (word.text.ends_with('!')) {
        value += 1.5;
    }
    return value;
}

Writer llmWriter(const RunContext& context) {
    // The context is captured by copy, so the writer does not hold on to the caller's reference.
    return Writer{
        [] { return LLM::isAvailable(); },
        [context](const std::string& prompt, const std::string& instructions, double temperature) {
            return LLM::ask(prompt, instructions, temperature, context);
        }};
}

// A line that fails a check is passed over and its cue left alone. If two lines name the same cue,
// the later one wins.
void readAnswer(const std::string& answer, std::vector<Cue>& cues, size_t first, size_t last) {
    for (const std::string& line : Strings::split(answer, "\n")) {
        std::vector<std::string> pieces;
        // Empty pieces are dropped before trimming, as the answer format is read.
        for (const std::string& piece : Strings::splitNonEmpty(line, "|")) {
            pieces.push_back(Strings::trimmed(piece, Strings::kBlanks));
        }
        if (pieces.size() < 2) {
            continue;
        }
        std::string digits;
        for (const char c : pieces[0]) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        // At most nine digits keep std::stol within a 32-bit long: 999999999 is below 2147483647.
        if (digits.empty() || digits.size() > 9) {
            continue;
        }
        const long number = std::stol(digits);
        // Numbers count from 1 over the whole list, not within the batch: for [30, 60) the answers
        // 31 to 60 are accepted. Others would change cues that were not in the request.
        if (number < 1 || size_t(number - 1) < first || size_t(number - 1) >= last) {
            continue;
        }
        Cue& cue = cues[size_t(number - 1)];
        const std::string key = normalised(pieces[1]);
        const auto found = std::find_if(cue.words.begin(), cue.words.end(),
                                        [&](const Word& w) { return normalised(w.text) == key; });
        if (found == cue.words.end()) {
            continue;
        }
        // Cleared only after the word is found, so an answer naming a word that is not in the line
        // leaves the old mark.
        for (Word& word : cue.words) {
            word.emphasis = false;
            word.emoji.reset();
        }
        found->emphasis = true;
        std::optional<std::string> symbol;
        if (pieces.size() >= 3) {
            std::string kept;
            int count = 0;
            // Whole clusters are kept or dropped, so a joined emoji is not cut apart.
            for (const QString& c : characters(QString::fromStdString(pieces[2]))) {
                const std::string utf8 = c.toStdString();
                if (isEmoji(utf8) && count < 2) {
                    kept += utf8;
                    ++count;
                }
            }
            if (!kept.empty()) {
                symbol = kept;
            }
        }
        found->emoji = symbol ? symbol : emoji(key);
    }
}

std::vector<Cue> mark(std::vector<Cue> cues, Picker picker, const Writer& writer) {
    for (Cue& cue : cues) {
        double best = 0;
        int chosen = -1;
        for (size_t i = 0; i < cue.words.size(); ++i) {
            const double value = score(cue.words[i], int(i));
            // The strict comparison keeps the earliest of equal scores.
            if (value > best) {
                best = value;
                chosen = int(i);
            }
        }
        // Length alone needs 8 characters to pass: 0.3 * 8 = 2.4, but 0.3 * 7 = 2.1. A line with
        // nothing better stays unmarked.
        if (chosen >= 0 && best >= 2.2) {
            Word& word = cue.words[size_t(chosen)];
            word.emphasis = true;
            word.emoji = emoji(word.text);
        }
    }
    // In this order the heuristic picker never consults the writer, and an unset isAvailable is
    // not called, which would throw std::bad_function_call.
    if (picker != Picker::Writer || cues.empty() || !writer.isAvailable || !writer.isAvailable()) {
        return cues;
    }
    for (size_t first = 0; first < cues.size(); first += 30) {
        const size_t last = std::min(cues.size(), first + 30);
        std::string lines;
        for (size_t i = first; i < last; ++i) {
            if (i > first) {
                lines += '\n';
            }
            lines += "[" + std::to_string(i + 1) + "] " + cues[i].text;
        }
        // readAnswer() parses the format asked for here, and the line numbers must match its
        // indexing; change them together.
        const std::string prompt =
            "Caption lines from a short video:\n" + lines +
            "\n\nFor each line, pick the single most important word to emphasise (a number, a "
            "strong noun, verb or adjective) and one fitting emoji. Skip lines with no strong "
            "word. Answer one line each, exactly: number | word | emoji";
        std::string answer;
        try {
            answer = writer.ask(prompt,
                                "You are a short-form video caption editor. Follow the format "
                                "exactly.",
                                0.2);
        } catch (const std::exception&) {
            // The batch keeps the heuristic's marks; Cancelled is no std::exception and ends
            // the marking.
            continue;
        }
        readAnswer(answer, cues, first, last);
    }
    return cues;
}

} // namespace kestrova::captions::Emphasis
