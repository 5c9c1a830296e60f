/*
 * Covers writing a transcript to files in the chosen formats, and spreading translated lines over
 * the spoken sentences. The writing tests send results to a scratch folder through the reporter's
 * context, so the input path only lends its name and need not exist. The translation tests pass in
 * a lambda as the translator, which returns fixed lines and lets the test see what it was given.
 */
#include "pipelines/TranscriptFiles.h"

#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "language/Subtitles.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::readFile;
using test::ScratchDir;
namespace fs = std::filesystem;

// Ignores progress and statuses; the folder override is what makes results land in the test's
// folder and not beside the input.
std::shared_ptr<Reporter> reporterInto(const fs::path& folder) {
    return Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(folder));
}

// The pause from 0.9 to 3.0 splits this into two cues, which is why the timed text below has lines
// at 0:00 and 0:03.
Transcript sample() {
    return {{{"Hello", 0, 0.4}, {"there.", 0.5, 0.9}, {"Bye.", 3.0, 3.3}}, 4};
}

TEST(TranscriptFiles, FormatsAreKnownByTheirLabelsOnly) {
    for (const TranscriptFormat format : TranscriptFormats::allCases) {
        EXPECT_EQ(TranscriptFormats::fromRawValue(TranscriptFormats::rawValue(format)), format);
    }
    EXPECT_EQ(TranscriptFormats::rawValue(TranscriptFormat::vtt), "Web subtitles (.vtt)");
    // Labels must match to the letter: another case, or the bare extension, is not recognised.
    EXPECT_EQ(TranscriptFormats::fromRawValue("text (.txt)"), std::nullopt);
    EXPECT_EQ(TranscriptFormats::fromRawValue("srt"), std::nullopt);
}

TEST(TranscriptFiles, WritesChosenFormatsInTableOrderWithFreeNames) {
    ScratchDir dir;
    const auto reporter = reporterInto(dir.path());
    const fs::path input = dir / "talk.m4a";
    // Listed with srt first, yet the text file comes first in the result: the order asked for does
    // not matter.
    const std::set<TranscriptFormat> formats = {TranscriptFormat::srt, TranscriptFormat::txt};

    const auto first = pipelines::writeTranscript(sample(), input, formats, *reporter);
    EXPECT_EQ(first, (std::vector<fs::path>{dir / "talk transcript.txt", dir / "talk.srt"}));
    const auto second = pipelines::writeTranscript(sample(), input, formats, *reporter);
    // The same request again must not overwrite the first files, so each name gets a 2.
    EXPECT_EQ(second, (std::vector<fs::path>{dir / "talk transcript 2.txt", dir / "talk 2.srt"}));

    EXPECT_EQ(readFile(first[0]), "Hello there. Bye.");
    EXPECT_EQ(readFile(first[1]), Subtitles::srt(sample().cues()));

    const auto all = pipelines::writeTranscript(
        sample(), input, {TranscriptFormat::vtt, TranscriptFormat::timestamped}, *reporter);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], dir / "talk transcript timed.txt");
    EXPECT_EQ(readFile(all[0]), "[0:00] Hello there.\n[0:03] Bye.");
    EXPECT_EQ(readFile(all[1]), Subtitles::vtt(sample().cues()));

    // An empty set of formats writes nothing and is no error, so the folder holds the six files of
    // the three calls before.
    EXPECT_TRUE(pipelines::writeTranscript(sample(), input, {}, *reporter).empty());
    // Nothing but the results: no temporary file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

TEST(TranscriptFiles, ReviewedCuesAreCutAgainFromTheirWords) {
    // The person joined two lines and corrected a word; the cut comes from the words.
    const std::vector<Cue> reviewed = {
        Cue(0, 5, {{"Hello", 0, 0.4}, {"there.", 0.5, 0.9}, {"Goodbye.", 3.0, 3.3}}),
    };
    const Transcript transcript = pipelines::reviewedTranscript(reviewed);
    // The duration comes from the end of the cue at 5, not from the last word, which ends at 3.3.
    EXPECT_DOUBLE_EQ(transcript.duration, 5);
    ScratchDir dir;
    const auto reporter = reporterInto(dir.path());
    const auto files = pipelines::writeTranscript(transcript, dir / "talk.mov",
                                                  {TranscriptFormat::srt}, *reporter);
    ASSERT_EQ(files.size(), 1u);
    // The one reviewed cue becomes two again, cut at the pause between 0.9 and 3.0. The second is
    // shown until 3.4, a little longer than its word.
    EXPECT_EQ(readFile(files[0]), "1\n00:00:00,000 --> 00:00:00,900\nHello there.\n\n"
                                  "2\n00:00:03,000 --> 00:00:03,400\nGoodbye.\n");

    const Transcript empty = pipelines::reviewedTranscript({});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_DOUBLE_EQ(empty.duration, 0);
    const auto emptyFiles = pipelines::writeTranscript(
        empty, dir / "talk.mov", {TranscriptFormat::srt, TranscriptFormat::vtt}, *reporter);
    // With no lines both files are still written: the .srt is empty, while the .vtt keeps the
    // header its format requires.
    ASSERT_EQ(emptyFiles.size(), 2u);
    EXPECT_EQ(readFile(emptyFiles[0]), "");
    EXPECT_EQ(readFile(emptyFiles[1]), "WEBVTT\n\n");
}

TEST(TranscriptFiles, StopsWhenCancelledBeforeWriting) {
    ScratchDir dir;
    std::stop_source stop;
    RunContext context = RunContext{}.withFolderOverride(dir.path());
    // The token goes into the context before the reporter is made from it, and the stop is
    // requested before the call, so the job must notice it ahead of its first file.
    context.stopToken = stop.get_token();
    const auto reporter = Reporter::make([](auto, auto) {}, context);
    stop.request_stop();
    EXPECT_THROW(
        pipelines::writeTranscript(sample(), dir / "talk.m4a", {TranscriptFormat::txt}, *reporter),
        Cancelled);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Sentences 0–5 s and 6–11 s, far enough apart to be cut apart.
Transcript twoSentences() {
    // Each sentence has a pause of 1 s inside it, which must not split it; the cut belongs at the
    // full stop before the 2 s pause.
    return {{{"First", 0, 2}, {"one.", 3, 5}, {"Second", 7, 8}, {"one.", 9, 11}}, 12};
}

std::vector<size_t> cueWordCounts(const std::vector<Cue>& cues) {
    std::vector<size_t> counts;
    for (const Cue& cue : cues) {
        counts.push_back(cue.words.size());
    }
    return counts;
}

TEST(TranslatedCues, SpreadsEachTranslationOverItsSentence) {
    // 85 characters, 14 words: three pieces, five words a cue.
    const std::string long85 =
        "uno dos tres cuatro cinco seis siete ocho nueve diez once doce trece catorcecatorce..";
    ASSERT_EQ(long85.size(), 85u);
    std::vector<std::string> seen;
    std::string from;
    const pipelines::Translate translate = [&](const std::vector<std::string>& lines,
                                               const std::string& source,
                                               const std::string& target) {
        // Both sentences arrive in a single call, so the answers can be matched to them by
        // position.
        seen = lines;
        from = source + ">" + target;
        return std::vector<std::string>{long85, "treinta caracteres en una sola"};
    };
    const std::vector<Cue> cues =
        pipelines::translatedCues(twoSentences(), "en-US", "es", translate);
    EXPECT_EQ(seen, (std::vector<std::string>{"First one.", "Second one."}));
    // The region is taken off the source language before the translator sees it.
    EXPECT_EQ(from, "en>es");
    // 30 characters, 5 words: one piece, six words a cue.
    EXPECT_EQ(cueWordCounts(cues), (std::vector<size_t>{5, 5, 4, 5}));
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_DOUBLE_EQ(cues[0].start, 0);
    // The three cues of the first translation together fill its sentence, 0 to 5. The next starts
    // at 7 with its own voice, so the pause stays free of captions.
    EXPECT_NEAR(cues[2].end, 5, 1e-9);
    EXPECT_DOUBLE_EQ(cues[3].start, 7);
    EXPECT_NEAR(cues[3].end, 11, 1e-9);
}

// The empty first line leaves its sentence without a cue, and the third line, which has no
// sentence, is ignored. Double spaces and line breaks inside a translation become single spaces.
TEST(TranslatedCues, EmptyLinesGiveNoCueAndSpacesAreCountedAtSpacesOnly) {
    const pipelines::Translate translate = [](const std::vector<std::string>&,
                                              const std::string& source, const std::string&) {
        EXPECT_EQ(source, "hi");
        return std::vector<std::string>{"", "hola  mundo\nazul", "extra"};
    };
    const std::vector<Cue> cues =
        pipelines::translatedCues(twoSentences(), "hi-IN-translit", "es", translate);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "hola mundo azul");
}

// One line for two sentences cannot be matched up, so it is an error, unlike a line too many.
TEST(TranslatedCues, ShortAnswerFails) {
    const pipelines::Translate translate = [](const std::vector<std::string>&, const std::string&,
                                              const std::string&) {
        return std::vector<std::string>{"solo una"};
    };
    EXPECT_THROW(pipelines::translatedCues(twoSentences(), "en", "es", translate), KestrovaError);
}

} // namespace
} // namespace kestrova
