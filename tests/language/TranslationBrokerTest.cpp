/*
 * Checks who translates a set of lines, the offline translator or Claude, and what the user is
 * told when neither can. Refusals are compared as whole sentences, so both the wording and the
 * order of the checks are fixed here. The functions for refusals, pairs and labels take their pair
 * list as an argument and need nothing installed for it, while the calls to translate work with
 * the machine's own setup. The choice of AI writer is kept in the shared settings, which the tests
 * write before calling.
 */
#include "FakeClaude.h"

#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "language/TranslationBroker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kestrova;
using Lines = std::vector<std::string>;

namespace {

const std::string kNeedsClaude = "Turn on Claude as the AI writer in Kestrova › Settings › AI "
                                 "Writing (it uses your Claude plan).";

// One call to translate with the sentence it should fail with. The source language is optional
// because not knowing it is a case of its own.
struct CheckCase {
    std::string name;
    Lines lines;
    std::optional<std::string> from;
    std::string to;
    std::string expected; // the error, or "" for an empty answer
};

// Several cases break more than one rule, so the sentence shows which check came first. No lines
// give an empty answer even for Bengali, and Hindi in English letters into Tamil is refused for
// Tamil. A single Devanagari letter is enough to pass the script check, and the refusal then names
// the missing pair. Region codes such as hi-IN and ta-IN are named by their language alone.
TEST(TranslationBroker, RefusalsInCheckOrder) {
    const std::vector<CheckCase> cases{
        {"no lines win over everything", {}, std::nullopt, "bn", ""},
        {"target only Claude produces",
         {"Hello"},
         std::nullopt,
         "bn",
         "The offline translator can't translate into Bengali. " + kNeedsClaude},
        {"target before romanised source",
         {"namaste"},
         "hi",
         "ta-IN",
         "The offline translator can't translate into Tamil. " + kNeedsClaude},
        {"romanised Hindi",
         {"namaste dost, 123!"},
         "hi-IN",
         "en",
         "This Hindi speech was written down in English letters, which the offline translator "
         "can't read. " +
             kNeedsClaude},
        {"no letters count as romanised",
         {"123 ?!"},
         "ur",
         "en",
         "This Urdu speech was written down in English letters, which the offline translator "
         "can't read. " +
             kNeedsClaude},
        {"one native letter lets it through",
         {"namaste न"},
         "hi",
         "es",
         "The offline translator can't translate from Hindi into Spanish. " + kNeedsClaude},
        {"no source is never taken for English",
         {"Hello"},
         std::nullopt,
         "es",
         "The offline translator needs to know the original language. Choose it and try "
         "again, or turn on Claude as the AI writer in Kestrova › Settings › AI Writing (it "
         "uses your Claude plan)."},
        {"zh-Hans is not refused for its script",
         {"Hello"},
         "en",
         "zh-Hans",
         "The offline translator can't translate from English into Chinese (Simplified). " +
             kNeedsClaude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is thrown, so a call that should be refused but succeeds fails
        // the comparison below.
        std::string got;
        try {
            EXPECT_TRUE(TranslationBroker::translate(c.lines, c.from, c.to).empty());
        } catch (const KestrovaError& error) {
            got = error.message();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Claude chosen but not installed: the sentence says so instead of asking to turn it on.
TEST(TranslationBroker, RefusalNamesAMissingClaude) {
    // The wording follows this stored setting, as the calls below pass false and still get the
    // sentence about the missing installation.
    Settings::setString(Settings::kAiWriter, "claude");
    const std::string missing = "Claude is chosen as the AI writer, but Claude Code isn't "
                                "installed. Set it up from Ask Claude.";
    EXPECT_EQ(TranslationBroker::refusal({}, false, "en", "bn"),
              "The offline translator can't translate into Bengali. " + missing);
    EXPECT_EQ(TranslationBroker::refusal({}, false, std::nullopt, "es"),
              "The offline translator needs to know the original language. Choose it and try "
              "again. " +
                  missing);
    // A pair that covers the request leaves nothing to refuse, even though the chosen Claude is
    // missing.
    EXPECT_EQ(TranslationBroker::refusal({{"eng", "spa", "eng-spa"}}, false, "en", "es"),
              std::nullopt);
    // The setting outlives the test body, and later tests expect the sentence for a writer that
    // isn't turned on.
    Settings::remove(Settings::kAiWriter);
}

TEST(TranslationBroker, ClaudeTakesEveryTargetWhenChosen) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    // The result is a string that itself holds a JSON array with one entry per line. It is
    // therefore encoded twice, and dump() escapes the inner quotes.
    fake.answer(nlohmann::json{{"result", "[\"হ্যালো\"]"}}.dump());
    // Offline, this call would be refused twice over, for the Bengali target and for the unknown
    // source. With Claude chosen it goes through.
    EXPECT_EQ(TranslationBroker::translate({"Hello"}, std::nullopt, "bn"), Lines{"হ্যালো"});
    // One run shows that the answer came from the fake tool and that it was not asked again.
    EXPECT_EQ(fake.runs(), 1);
}

TEST(TranslationBroker, PairsAndModes) {
    // Ten names go in and seven pairs come out. "eco-es-fr" has three parts, and
    // "eng-cat_valencia" and "es-pt_BR" name variants, so these are dropped.
    const std::string listing = "  cat-eng\n  eco-es-fr\n  eng-cat\n  eng-cat_valencia\n"
                                "  eng-spa\n  es-pt\n  es-pt_BR\n  fr-es\n  pt-es\n  spa-ita\n";
    const auto pairs = TranslationBroker::parsePairs(listing);
    ASSERT_EQ(pairs.size(), 7u);
    EXPECT_EQ(pairs[0].from, "cat");
    EXPECT_EQ(pairs[0].to, "eng");
    // Two-letter codes must match pairs listed with two or three letters, and regions are ignored:
    // en-GB into es-MX finds "eng-spa". Direction counts, so "eng-spa" does not serve Spanish into
    // English, and "fr-es" does not serve Spanish into French.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases{
        {"en", "es", "eng-spa"},    {"en-GB", "es-MX", "eng-spa"}, {"es", "pt", "es-pt"},
        {"pt-BR", "es", "pt-es"},   {"ca", "en", "cat-eng"},       {"es", "it", "spa-ita"},
        {"es", "en", std::nullopt}, {"es", "fr", std::nullopt},    {"en", "ja", std::nullopt},
    };
    for (const auto& [from, to, mode] : cases) {
        SCOPED_TRACE(from + " > " + to);
        EXPECT_EQ(TranslationBroker::modeFor(pairs, from, to), mode);
    }
}

TEST(TranslationBroker, Labels) {
    // Every target no pair produces from the spoken language is marked, not only the ones
    // the offline translator never writes.
    const std::vector<TranslationBroker::Pair> pairs{{"eng", "spa", "eng-spa"}};
    const auto label = [&](bool claude, std::optional<std::string> from, const char* code,
                           const char* name) {
        return TranslationBroker::label(pairs, claude, from, code, name);
    };
    // The mark depends on the pair of languages, not on the target alone: Spanish is plain from
    // English but marked from German or from an unknown source. With Claude available no mark
    // appears.
    EXPECT_EQ(label(false, "en", "ta", "Tamil"), "Tamil (needs Claude)");
    EXPECT_EQ(label(false, "en", "es", "Spanish"), "Spanish");
    EXPECT_EQ(label(false, "en", "fr", "French"), "French (needs Claude)");
    EXPECT_EQ(label(false, "de", "es", "Spanish"), "Spanish (needs Claude)");
    EXPECT_EQ(label(false, std::nullopt, "es", "Spanish"), "Spanish (needs Claude)");
    EXPECT_EQ(label(true, "en", "ta", "Tamil"), "Tamil");
    EXPECT_EQ(label(true, "de", "fr", "French"), "French");
    ASSERT_EQ(TranslationBroker::targets().size(), 29u);
    // Fixes the position in the list as well as the name, so inserting a target before this one
    // fails here.
    EXPECT_EQ(TranslationBroker::targets()[19].name, "Chinese (Simplified)");
}

// Runs the real offline translator, so an English to Spanish pair must be installed; without one
// translate throws and the test fails.
TEST(TranslationBroker, TranslatesThroughTheInstalledPair) {
    const Lines lines{"  The house is big. ", "I like the\nred car.", "Good morning"};
    const Lines got = TranslationBroker::translate(lines, "en", "es");
    // Answers are matched to lines by position, and the loop relies on equal sizes. The line feed
    // inside the second line must not turn it into two answers.
    ASSERT_EQ(got.size(), lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        EXPECT_FALSE(got[i].empty());
        EXPECT_NE(got[i], lines[i]);
        EXPECT_EQ(got[i].front() != ' ' && got[i].back() != ' ', true);
    }
    // Looks for a single word, so other changes in the pair's wording don't break the test.
    EXPECT_NE(got[0].find("casa"), std::string::npos);
}

} // namespace
