/*
 * Exercises subtitle translation at two depths: the helpers that cut captions, pair two languages
 * and check target codes, and whole runs that turn speech into translated files. The whole runs
 * start from a spoken two-sentence fixture, except the one given reviewed drafts, which goes
 * straight to saving. A folder override sends their output to a scratch directory, so an empty
 * directory proves that nothing was written. The choice of translator lives in Settings, which
 * outlasts a single test, so the test that switches it to Claude sets it to "apple" again at its
 * end.
 */
#include "pipelines/TranslateJob.h"
#include "pipelines/DubJob.h"

#include "FakeClaude.h"
#include "Recorded.h"
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "language/SpeechEngine.h"
#include "language/SubtitleReader.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// `count` words of `characters` characters in all, joined by single spaces.
std::string textOf(int count, int characters) {
    // The spaces come out of the total first: 18 words in 100 characters leave 83 letters.
    const int letters = characters - (count - 1);
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The division's remainder goes to the first words, one letter each. With 83 letters over
        // 18 words, 11 words get five letters and 7 get four, so the total is exact. A count of
        // zero would divide by nothing, but the loop never gets that far.
        text += (i > 0 ? " " : "") +
                std::string(size_t(letters / count + (i < letters % count)), char('a' + i % 26));
    }
    return text;
}

// Reduces cues to their word counts, so a case can state where the cuts fall without spelling out
// the generated text.
std::vector<size_t> wordCounts(const std::vector<Cue>& cues) {
    std::vector<size_t> counts;
    for (const Cue& cue : cues) {
        counts.push_back(cue.words.size());
    }
    return counts;
}

// Forty characters decide whether a line is cut, but are no hard limit for a piece. The
// 40-character line stays whole and the 41-character one is cut. In the first case seven words of
// five letters and six spaces make a piece of 41, and six long words in 100 characters give pieces
// of 50 and 49.
TEST(TranslateJob, CaptionChunksCutLinesToAboutFortyCharacters) {
    struct Case {
        std::string text;
        double start;
        double end;
        std::vector<size_t> words;
    };
    // The last two cases yield no cue at all: one has only blanks for text, the other has text but
    // starts and ends at the same moment.
    for (const Case& c : {
             Case{textOf(18, 100), 0, 6, {7, 7, 4}},
             Case{textOf(6, 100), 0, 6, {3, 3}},
             Case{"Hola", 1, 2, {1}},
             Case{textOf(4, 40), 1, 2, {4}},
             Case{textOf(4, 41), 1, 2, {3, 1}},
             Case{"  ", 0, 2, {}},
             Case{"Hola amigo", 2, 2, {}},
         }) {
        SCOPED_TRACE(c.text);
        // The cue goes in with an empty word list, so the words counted below must come from its
        // text.
        const std::vector<Cue> cut = pipelines::captionChunks({Cue(c.start, c.end, {}, c.text)});
        EXPECT_EQ(wordCounts(cut), c.words);
        // The cases that yield nothing have no front or back to look at. For the others the outer
        // edges must stay those of the line, so cutting neither delays the first words nor
        // shortens the last.
        if (!cut.empty()) {
            EXPECT_DOUBLE_EQ(cut.front().start, c.start);
            EXPECT_DOUBLE_EQ(cut.back().end, c.end);
        }
    }
}

// Both texts are cut into the same number of pieces, set by the longer one, and each piece joins
// the original and its translation with a line break. That break stays even when one side is
// empty, so a reader can still tell which language a lone line belongs to.
TEST(TranslateJob, DualLinesShareTheSentenceTimeAndBothTexts) {
    struct Case {
        std::string original;
        std::string translation;
        std::vector<std::string> texts;
    };
    // Five words of 20 letters with four spaces make the 104 characters of the last case. Cut in
    // three, they fall 1 | 2 | 2.
    const std::string A(20, 'a'), B(20, 'b'), C(20, 'c'), D(20, 'd'), E(20, 'e');
    for (const Case& c : {
             Case{"one two three", "uno dos tres", {"one two three\nuno dos tres"}},
             // 50 characters: two halves; the three translated words split 1 | 2.
             Case{"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjjj",
                  "uno dos tres",
                  {"aaaa bbbb cccc dddd eeee\nuno", "ffff gggg hhhh iiii jjjjj\ndos tres"}},
             Case{"Hello there", "", {"Hello there\n"}},
             // 104 characters: three thirds; the lone original word falls into the last.
             Case{"a",
                  A + " " + B + " " + C + " " + D + " " + E,
                  {"\n" + A, "\n" + B + " " + C, "a\n" + D + " " + E}},
         }) {
        SCOPED_TRACE(c.original);
        // The six seconds from 3 to 9 make the expected times easy to follow: two pieces meet at
        // 6, three pieces meet at 5 and 7. The shares are equal however the words are spread.
        const std::vector<Cue> lines =
            pipelines::dual({{Cue(3, 9, {}, c.original), c.translation}});
        std::vector<std::string> texts;
        for (size_t i = 0; i < lines.size(); ++i) {
            texts.push_back(lines[i].text);
            // A dual line mixes two languages, so no word timings are expected to come with it.
            EXPECT_TRUE(lines[i].words.empty());
            EXPECT_DOUBLE_EQ(lines[i].start, 3 + 6.0 * double(i) / double(lines.size()));
            EXPECT_DOUBLE_EQ(lines[i].end, 3 + 6.0 * double(i + 1) / double(lines.size()));
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(TranslateJob, TargetsAndTheirCodes) {
    const auto& targets = pipelines::translatorTargets();
    // Stops the test here if the list is shorter, because the next lines index into it.
    ASSERT_EQ(targets.size(), 30u);
    EXPECT_EQ(targets[1].code, "hi");
    EXPECT_EQ(targets[2].code, "hi-Latn");
    EXPECT_EQ(pipelines::targetName("hi-Latn"), "Hinglish (Hindi in English letters)");
    EXPECT_EQ(pipelines::targetName("es"), "Spanish");
    // An unknown code comes back as its own name instead of raising an error; refusing it is left
    // to targetCodes.
    EXPECT_EQ(pipelines::targetName("xx"), "xx");

    using Codes = std::vector<std::string>;
    // Letter case is ignored on the way in and the list's own spelling comes out. Order and
    // repeats are kept: "ES" and "es" both give an entry.
    EXPECT_EQ(pipelines::targetCodes({"ES", "HI-LATN", "zh-hans", "es"}),
              (Codes{"es", "hi-Latn", "zh-Hans", "es"}));
    // The refusal lists the codes in the order of the target list, so adding, removing or moving a
    // target changes this text as well as the count and positions checked above.
    const std::string all = "en, hi, hi-Latn, bn, mr, ta, te, kn, ml, gu, pa, ur, es, pt, fr, de, "
                            "it, nl, ja, ko, zh-Hans, zh-Hant, ar, ru, tr, pl, id, vi, th, uk";
    // The number of targets is limited at both ends: none and seven are both refused. A code is
    // compared without trimming, so " es" is unknown, and the message quotes it with its space.
    const std::vector<std::pair<Codes, std::string>> refusals{
        {{}, "Pass 1 to 6 target languages."},
        {{"es", "fr", "de", "it", "pt", "nl", "ja"}, "Pass 1 to 6 target languages."},
        {{"es", "xx"}, "Unknown target \u201cxx\u201d. Use: " + all + "."},
        {{" es"}, "Unknown target \u201c es\u201d. Use: " + all + "."},
    };
    for (const auto& [requested, message] : refusals) {
        SCOPED_TRACE(requested.size());
        try {
            pipelines::targetCodes(requested);
            ADD_FAILURE() << "accepted";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

// Reviewed drafts are saved as they are: the file is not even there to be listened to, and
// the request's targets (none, which would be refused) are not read.
TEST(TranslateJob, ReviewedBlankLinesStayOutOfTheSubtitlesButNotOutOfTheDualFile) {
    const test::ScratchDir folder;
    // The callback ignores progress, since only the files and the error matter here.
    const auto reporter = Reporter::make([](std::optional<double>, std::optional<std::string>) {},
                                         RunContext{}.withFolderOverride(folder.path()));
    const std::vector<Cue> source{Cue(0, 2, {}, "Good morning"), Cue(2, 4, {}, "Thank you")};
    pipelines::TranslateRequest request;
    request.file = folder / "talk.mov";
    // Nothing to write: no empty files, and no video even though burning is asked for.
    request.burn = true;
    // One line holds a space and a tab, the other nothing; both count as blank, which leaves the
    // translation without a single subtitle.
    request.reviewed =
        pipelines::TranslationDrafts{source, {{"es", {Cue(0, 2, {}, " \t"), Cue(2, 4, {}, "")}}}};
    try {
        pipelines::translateSubtitles(request, *reporter);
        ADD_FAILURE() << "empty files written";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(),
                  "Every translated line is empty, so there are no subtitles to save.");
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // From here on there is text to show, and burning it in would need the video, which does not
    // exist. The request asks for files made from the drafts alone.
    request.burn = false;
    request.dual = true;
    request.reviewed = pipelines::TranslationDrafts{
        source, {{"es", {Cue(0, 2, {}, "Buenos días"), Cue(2, 4, {}, "   ")}}}};
    const auto reviewed = pipelines::translateSubtitles(request, *reporter);
    // Three files come from one target: the two subtitle formats and then the dual file, which is
    // why the dual one is at index 2.
    ASSERT_EQ(reviewed.size(), 3u);
    EXPECT_EQ(reviewed[0].filename(), "talk Spanish.srt");
    // The blank second line leaves no empty block behind: the file ends after block 1.
    EXPECT_EQ(test::readFile(reviewed[0]), "1\n00:00:00,000 --> 00:00:02,000\nBuenos días\n");
    EXPECT_EQ(reviewed[2].filename(), "talk English (US) + Spanish.srt");
    // In the dual file the second original line stays, followed by its break and an empty
    // translation. That is where the extra newline at the end comes from.
    EXPECT_EQ(test::readFile(reviewed[2]), "1\n00:00:00,000 --> 00:00:02,000\nGood morning\n"
                                           "Buenos días\n\n2\n00:00:02,000 --> 00:00:04,000\n"
                                           "Thank you\n\n");
}

const fs::path& talk() {
    return test::twoSentenceTalk();
}

// Transcribes the fixture separately from the job, so a test can compare the job's lines with the
// times and texts of the source sentences.
std::vector<Cue> sentences() {
    return SpeechEngine::transcribe(talk(), SpeechLanguage("en-US"), *Reporter::silent())
        .sentences();
}

using test::Recorded;

// Drops the folder, which differs from run to run, and keeps the order, which is part of what the
// tests check.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> result;
    for (const fs::path& file : files) {
        result.push_back(file.filename().string());
    }
    return result;
}

// Follows one target from speech to a burned video. With both dual and burn set, the picture
// carries the two languages, and its name says so.
TEST(TranslateJob, TranslatesThroughTheInstalledPairAndBurnsTheFirstTarget) {
    const test::ScratchDir folder;
    Recorded run(RunContext{}.withFolderOverride(folder.path()));
    pipelines::TranslateRequest request;
    request.file = talk();
    request.targets = {"es"};
    request.dual = true;
    request.burn = true;
    const auto files = pipelines::translateSubtitles(request, *run.reporter);
    // The video comes first, before the subtitle files it was made from, so the indexes below
    // depend on burning being on.
    EXPECT_EQ(names(files),
              (std::vector<std::string>{"talk Spanish dual.mp4", "talk Spanish.srt",
                                        "talk Spanish.vtt", "talk English (US) + Spanish.srt"}));
    // A wrong list above does not end the test, so the count is checked again before the files are
    // indexed.
    ASSERT_EQ(files.size(), 4u);
    const std::string srt = test::readFile(files[1]);
    EXPECT_NE(srt.find("casa"), std::string::npos) << srt;
    // Both formats are written from the same lines, so reading them back must give equally many
    // cues.
    EXPECT_EQ(SubtitleReader::cues(files[2]).size(), SubtitleReader::cues(files[1]).size());
    // Every block of the dual file holds the original line above its translation.
    const std::string dual = test::readFile(files[3]);
    // Looking for the translation with a newline in front shows that it begins its own line under
    // the original. Three newlines in a row would mean a block whose translation is empty.
    EXPECT_NE(dual.find("The house"), std::string::npos) << dual;
    EXPECT_NE(dual.find("\nLa casa"), std::string::npos) << dual;
    EXPECT_EQ(dual.find("\n\n\n"), std::string::npos) << dual;
    EXPECT_NEAR(media::probe(files[0]).duration, media::probe(talk()).duration, 0.1);
    EXPECT_NE(
        std::find(run.statuses.begin(), run.statuses.end(), "Translating into Spanish… (1 of 1)"),
        run.statuses.end());
    EXPECT_DOUBLE_EQ(run.fractions.back(), 1.0);
}

// Two scripted answers stand in for the real tool, which makes the wording predictable. The same
// blank answer is then followed through the files, where it is treated differently from a line
// that a person blanked in review.
TEST(TranslateJob, ClaudeTranslatesAnyTargetAndBlankAnswersAreLeftOutEverywhere) {
    const std::vector<Cue> source = sentences();
    // The answers below hold two entries each, and source[1] is read later, so any other number of
    // sentences ends the test here.
    ASSERT_EQ(source.size(), 2u) << "the fixture's pause should part its sentences";
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    // The answer is JSON inside JSON: "result" is a string that itself holds an array with one
    // translation per sentence. The last argument ties the answer to the first or second run of
    // the tool.
    fake.answer(nlohmann::json{{"result", "[\"घर बहुत बड़ा है।\", \"मुझे लाल कार पसंद है।\"]"}}.dump(), 1);
    fake.answer(nlohmann::json{{"result", "[\"家はとても大きい。\", \" \"]"}}.dump(), 2);

    const test::ScratchDir folder;
    Recorded run(RunContext{}.withFolderOverride(folder.path()));
    const auto drafts = pipelines::translationDrafts(talk(), SpeechLanguage("en-US"),
                                                     {"hi-Latn", "ja"}, *run.reporter);
    // Each target takes one run, which covers both sentences together.
    EXPECT_EQ(fake.runs(), 2);
    // Hinglish is asked of the translator as Hindi, then romanised here.
    std::string asked;
    // Joins the arguments of the first run, so the search does not depend on which argument
    // carries the request. The comma in the searched text marks the end of the language name.
    for (const std::string& argument : fake.argv(1)) {
        asked += argument + " ";
    }
    EXPECT_NE(asked.find("into Hindi,"), std::string::npos) << asked;
    ASSERT_EQ(drafts.drafts.size(), 2u);
    ASSERT_EQ(drafts.drafts[0].lines.size(), 2u);
    const std::string hinglish = drafts.drafts[0].lines[0].text;
    // Every byte must be plain ASCII. The cast matters: where char is signed, the bytes of
    // Devanagari letters are negative and would pass the comparison.
    EXPECT_TRUE(std::all_of(hinglish.begin(), hinglish.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << hinglish;
    // A translated line keeps the time of the sentence it came from.
    EXPECT_DOUBLE_EQ(drafts.drafts[0].lines[1].start, source[1].start);
    EXPECT_EQ(run.statuses.back(), "Translating into Japanese… (2 of 2)");
    // The middle value lies halfway between the other two, as fits two targets with equal shares
    // of the progress. The small tolerance allows for rounding when fractions are added up.
    for (const double reached : {0.35, 0.65, 0.95}) {
        EXPECT_NE(std::find_if(run.fractions.begin(), run.fractions.end(),
                               [&](double f) { return std::abs(f - reached) < 1e-9; }),
                  run.fractions.end())
            << reached;
    }

    // Without review the blank Japanese answer is in no file.
    fake.reset();
    // This answer has no run number. Its second entry is a single space, as before.
    fake.answer(nlohmann::json{{"result", "[\"家はとても大きい。\", \" \"]"}}.dump());
    pipelines::TranslateRequest request;
    request.file = talk();
    request.targets = {"ja"};
    request.dual = true;
    const auto files = pipelines::translateSubtitles(request, *run.reporter);
    // A blank answer removes a line, not a file: the other sentence is enough for all three.
    ASSERT_EQ(names(files), (std::vector<std::string>{"talk Japanese.srt", "talk Japanese.vtt",
                                                      "talk English (US) + Japanese.srt"}));
    const std::string dual = test::readFile(files[2]);
    // Here the original sentence goes too. In reviewed drafts it would stay in the dual file with
    // an empty line below it; without review the pair is dropped as a whole.
    EXPECT_EQ(dual.find(source[1].text), std::string::npos) << dual;
    EXPECT_NE(dual.find(source[0].text), std::string::npos) << dual;
    EXPECT_NE(dual.find("家はとても大きい。"), std::string::npos) << dual;
    // Later tests in the same process would otherwise still be sent to the fake tool.
    Settings::setString(Settings::kAiWriter, "apple");
}

// The cancel arrives at the last stage, when the translation is done, so subtitles finished by
// then must not appear in the folder either.
TEST(TranslateJob, ACancelWhileBurningLeavesNothing) {
    const test::ScratchDir folder;
    // Declared before the reporter, whose callback refers to it and must not outlive it.
    std::stop_source stop;
    const auto reporter = Reporter::make(
        [&](std::optional<double>, std::optional<std::string> text) {
            // The status text is the trigger, so it has to match exactly. If it changes, no stop
            // is requested and the test fails for want of a Cancelled error.
            if (text && *text == "Burning in captions…") {
                stop.request_stop();
            }
        },
        RunContext{stop.get_token(), {}}.withFolderOverride(folder.path()));
    pipelines::TranslateRequest request;
    request.file = talk();
    request.targets = {"es"};
    request.dual = true;
    request.burn = true;
    EXPECT_THROW(pipelines::translateSubtitles(request, *reporter), Cancelled);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A target nothing here can produce from the spoken language is refused before the speech is
// transcribed, for translation and dubbing alike.
TEST(TranslateJob, AnImpossibleTargetIsRefusedBeforeAnyWork) {
    // With Claude as the writer these targets could be produced, so the setting is fixed here and
    // not left to whichever test ran before.
    Settings::setString(Settings::kAiWriter, "apple");
    const test::ScratchDir folder;
    for (const std::string target : {"ja", "hi-Latn", "bn"}) {
        SCOPED_TRACE(target);
        Recorded run(RunContext{}.withFolderOverride(folder.path()));
        pipelines::TranslateRequest request;
        request.file = talk();
        request.language = SpeechLanguage("en-US");
        // A possible target comes first, so the refusal has to come from checking the whole list
        // before starting on its first entry.
        request.targets = {"es", target};
        // Stays empty if nothing is thrown, and then the search for the advice below fails.
        std::string message;
        try {
            pipelines::translateSubtitles(request, *run.reporter);
        } catch (const KestrovaError& error) {
            message = error.message();
        }
        EXPECT_NE(message.find("Turn on Claude as the AI writer"), std::string::npos) << message;
        // The first status is streamed only when the check fails, which means there is one to
        // show.
        EXPECT_TRUE(run.statuses.empty()) << run.statuses.front();
        // A starting report of 0 is allowed; progress beyond it would mean that work had begun.
        EXPECT_TRUE(run.fractions.empty() || run.fractions.back() == 0);
    }
    // Dubbing gets a fresh recorder, so statuses from the loop cannot be mistaken for its own.
    Recorded run(RunContext{}.withFolderOverride(folder.path()));
    EXPECT_THROW(pipelines::dubDraft(talk(), SpeechLanguage("en-US"), "ja", *run.reporter),
                 KestrovaError);
    EXPECT_TRUE(run.statuses.empty()) << run.statuses.front();
}

} // namespace
} // namespace kestrova
