/*
 * Decides whether a translation can be done, words the reason when it can't, and sends the lines
 * to Claude or to an apertium process. One function makes every such decision: the picker's
 * labels, the check before a run and the translation itself all ask it, so they agree on what is
 * possible. Language codes are matched to installed pairs by their base code, in two-letter or
 * three-letter form. The list of pairs is read from apertium once and kept, and answers are
 * matched to the lines sent by position alone.
 */
#include "TranslationBroker.h"

#include "AIWriter.h"
#include "ClaudeWriter.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/QtStrings.h"
#include "core/Strings.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <map>

namespace kestrova::TranslationBroker {

namespace {

const std::string kOfflineName = "The offline translator";

// Two-letter codes and the three-letter codes apertium's newer pairs use for them.
const std::map<std::string, std::string, std::less<>>& threeLetter() {
    // Built on first use and then only read. The std::less<> comparator lets matches() look up a
    // string_view without making a string.
    static const std::map<std::string, std::string, std::less<>> codes{
        {"en", "eng"}, {"es", "spa"}, {"ca", "cat"}, {"pt", "por"}, {"fr", "fra"}, {"it", "ita"},
        {"gl", "glg"}, {"oc", "oci"}, {"eu", "eus"}, {"ro", "ron"}, {"de", "deu"}, {"nl", "nld"},
        {"af", "afr"}, {"ar", "ara"}, {"ru", "rus"}, {"uk", "ukr"}, {"pl", "pol"}, {"tr", "tur"},
        {"hi", "hin"}, {"ur", "urd"}, {"sv", "swe"}, {"da", "dan"}, {"nb", "nob"}, {"nn", "nno"},
        {"is", "isl"}, {"cy", "cym"}, {"br", "bre"}, {"ga", "gle"}, {"mt", "mlt"}, {"id", "ind"},
        {"ms", "msa"}, {"kk", "kaz"}, {"tt", "tat"}, {"be", "bel"}, {"bg", "bul"}, {"mk", "mkd"},
        {"sr", "srp"}, {"hr", "hrv"}, {"bs", "bos"}, {"sl", "slv"}, {"sq", "sqi"}, {"eo", "epo"},
        {"an", "arg"}, {"ast", "ast"}};
    return codes;
}

bool matches(const std::string& apertiumCode, std::string_view languageCode) {
    const std::string_view base = AIWriter::baseCode(languageCode);
    // Mode names may use either form, so "es" and "spa" both match the language "es". A code
    // missing from the table can match only as it is written.
    if (apertiumCode == base) {
        return true;
    }
    const auto row = threeLetter().find(base);
    return row != threeLetter().end() && row->second == apertiumCode;
}

// Every letter of the lines is an ASCII letter; true as well when there are no letters.
bool onlyLatinLetters(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Decoded to whole code points, so a letter outside the basic plane is tested as one
        // letter and not as two halves. Digits and punctuation don't count, but an accented letter
        // such as é makes the answer false.
        const QString text = qstring(line);
        for (const uint c : text.toUcs4()) {
            if (QChar::isLetter(char32_t(c)) && c >= 0x80) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> list = [] {
        std::vector<Target> rows;
        for (const char* code :
             {"en",      "hi", "bn", "mr", "ta", "te", "kn", "ml", "gu", "pa",
              "ur",      "es", "pt", "fr", "de", "it", "nl", "ja", "ko", "zh-Hans",
              "zh-Hant", "ar", "ru", "tr", "pl", "id", "vi", "th", "uk"}) {
            rows.push_back({code, AIWriter::name(code)});
        }
        return rows;
    }();
    return list;
}

std::string label(const std::vector<Pair>& pairs, bool claude,
                  const std::optional<std::string>& from, const std::string& code,
                  const std::string& name) {
    // Passes no lines, so the test for romanised speech has no part in the label.
    return refusal(pairs, claude, from, code) ? name + " (needs Claude)" : name;
}

std::vector<Pair> parsePairs(const std::string& listing) {
    std::vector<Pair> pairs;
    for (const std::string& raw : Strings::split(listing, "\n")) {
        const std::string mode = Strings::trimmed(raw);
        const auto parts = Strings::split(mode, "-");
        // "eng-spa" gives two parts and is kept; "a-b-c" gives three and is dropped, and the
        // underscore test drops "eng-cat_valencia", which also splits in two. Blank lines fail
        // here as well.
        if (parts.size() != 2 || parts[0].empty() || parts[1].empty() ||
            mode.find('_') != std::string::npos) {
            continue;
        }
        pairs.push_back({parts[0], parts[1], mode});
    }
    return pairs;
}

const std::vector<Pair>& installedPairs() {
    // A failed or empty listing is kept too, so a pair installed later is not seen until the
    // program restarts. The first caller waits for the process, with a ten-second timeout.
    static const std::vector<Pair> pairs = [] {
        std::string listing;
        Process::Options options;
        // Puts back the line feed that parsePairs splits on.
        options.onStdout = [&](const std::string& line) { listing += line + "\n"; };
        options.timeout = std::chrono::seconds(10);
        try {
            if (Process::run({"apertium", "-l"}, options).succeeded()) {
                return parsePairs(listing);
            }
        } catch (const KestrovaError& error) {
            Log::info("apertium: " + error.message());
        }
        // Reached when apertium exits with an error or can't be run. Callers then see no pairs,
        // and refusal() turns that into a sentence for the person.
        return std::vector<Pair>{};
    }();
    return pairs;
}

std::optional<std::string> modeFor(const std::vector<Pair>& pairs, const std::string& from,
                                   const std::string& to) {
    // The first match in apertium's own order wins when several modes serve the same two
    // languages.
    for (const Pair& pair : pairs) {
        if (matches(pair.from, from) && matches(pair.to, to)) {
            return pair.mode;
        }
    }
    return std::nullopt;
}

std::vector<std::string> runApertium(const std::string& mode, const std::vector<std::string>& lines,
                                     const RunContext& context) {
    std::string input;
    for (const std::string& line : lines) {
        // One line in, one line out: a line break inside a line would shift every later
        // answer.
        std::string flat = line;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        std::replace(flat.begin(), flat.end(), '\r', ' ');
        input += flat + "\n";
    }
    std::vector<std::string> answer;
    Process::Options options;
    // An empty answer line is kept as an empty entry, because dropping it would move every later
    // answer up by one.
    options.onStdout = [&](const std::string& line) { answer.push_back(Strings::trimmed(line)); };
    options.input = std::move(input);
    const Process::Result result = Process::run({"apertium", "-u", mode}, options, context);
    // Tested before success, so that a run the person stopped is not logged and reported as a
    // failed translation.
    if (result.cancelled) {
        throw Cancelled();
    }
    if (!result.succeeded()) {
        Log::warning("apertium " + mode + ": exit " + std::to_string(result.exitCode) +
                     ", signal " + std::to_string(result.signal));
        throw KestrovaError("Translation failed: the offline translator stopped with an error.");
    }
    // The count is the only sign that an answer has slipped: three answers for four lines can't be
    // paired up, so none are returned.
    if (answer.size() != lines.size()) {
        Log::warning("apertium " + mode + ": " + std::to_string(answer.size()) + " lines for " +
                     std::to_string(lines.size()));
        throw KestrovaError("Translation failed: the offline translator's answer didn't line "
                            "up with the lines sent. Try again.");
    }
    return answer;
}

std::optional<std::string> refusal(const std::vector<Pair>& pairs, bool claude,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const std::vector<std::string>& lines) {
    // Claude writes any target and doesn't need the source language, so none of the tests below
    // apply to it.
    if (claude) {
        return std::nullopt;
    }
    // Claude chosen but not found: turning it on would not help.
    const bool claudeMissing = AIWriter::engine() == AIWriter::Engine::Claude;
    const std::string needsClaude(claudeMissing ? AIWriter::kClaudeMissingMessage
                                                : AIWriter::kNeedsClaudeMessage);
    // Comes before the pair lookup, so these targets are refused here even when a pair for them is
    // listed.
    if (AIWriter::appleCannot().contains(AIWriter::baseCode(to))) {
        return kOfflineName + " can't translate into " + AIWriter::name(to) + ". " + needsClaude;
    }
    // Only translate() passes lines; label() and checkTarget() leave them empty and skip this
    // test. Hindi written as "kya haal hai" is refused, while a single Devanagari letter in the
    // lines lets them through.
    if (from && !lines.empty()) {
        const std::string base(AIWriter::baseCode(*from));
        if ((base == "hi" || AIWriter::appleCannot().contains(base)) && onlyLatinLetters(lines)) {
            return "This " + AIWriter::name(base) +
                   " speech was written down in English letters, which the offline translator "
                   "can't read. " +
                   needsClaude;
        }
    }
    if (!from) {
        // Guessing English would turn speech in any other language into nonsense.
        const std::string ask = kOfflineName + " needs to know the original language. Choose it "
                                               "and try again";
        if (claudeMissing) {
            return ask + ". " + needsClaude;
        }
        // Joins the message as a clause by lower-casing its first letter. The message must not be
        // empty, since substr(1) would throw.
        return ask + ", or " + std::string(1, Strings::asciiLower(needsClaude[0])) +
               needsClaude.substr(1);
    }
    // from has a value here, as the branch above returns when it is missing.
    if (!modeFor(pairs, *from, to)) {
        return kOfflineName + " can't translate from " + AIWriter::name(*from) + " into " +
               AIWriter::name(to) + ". " + needsClaude;
    }
    return std::nullopt;
}

void checkTarget(const std::optional<std::string>& from, const std::string& to) {
    // Without lines this can pass where translate() later refuses, for romanised speech.
    if (const auto why = refusal(installedPairs(), AIWriter::usesClaude(), from, to)) {
        throw KestrovaError(*why);
    }
}

std::vector<std::string> translate(const std::vector<std::string>& lines,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const RunContext& context) {
    // Answers before any engine is looked at, so an empty list succeeds even for a language that
    // would be refused.
    if (lines.empty()) {
        return {};
    }
    // Read once, so the refusal test and the choice below act on the same answer.
    const bool claude = AIWriter::usesClaude();
    if (const auto why = refusal(installedPairs(), claude, from, to, lines)) {
        throw KestrovaError(*why);
    }
    if (claude) {
        return ClaudeWriter::translate(lines, from, to, context);
    }
    // Both dereferences rest on refusal() having returned none with claude false: that happens
    // only when a source language is given and a pair matches, and the list of pairs doesn't
    // change between the two lookups.
    return runApertium(*modeFor(installedPairs(), *from, to), lines, context);
}

} // namespace kestrova::TranslationBroker
