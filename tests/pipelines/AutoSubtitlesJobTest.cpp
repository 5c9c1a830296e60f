/*
 * Checks the subtitle job from its small decisions to full runs: which side files are asked for,
 * where the hook title comes from, and what gets written. Requests that cannot give a result must
 * be refused with their own message before any listening starts. A full run recognises the speech
 * in a video, while a request that already carries cues goes straight to writing them.
 */
#include "pipelines/AutoSubtitlesJob.h"

#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kestrova::pipelines {
namespace {

namespace fs = std::filesystem;
using F = pipelines::SubtitleFile;

// Names that differ only in case fall together in the set, so three entries give two files. One
// unknown name refuses the whole list, even beside a valid "vtt".
TEST(AutoSubtitlesJob, ReadsTheSideFileNamesInAnyCase) {
    EXPECT_EQ(subtitleFiles({"SRT", "txt", "srt"}), (std::set<F>{F::srt, F::txt}));
    EXPECT_EQ(subtitleFiles({}), std::set<F>{});
    try {
        subtitleFiles({"vtt", "pdf"});
        FAIL() << "pdf was taken";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "files can be: srt, vtt, txt.");
    }
}

// A typed hook is trimmed and wins whatever the switch says; one made only of blanks counts as not
// typed. After that the switch decides: off gives no hook, on takes "Big news today." out of "Big
// news today. More later.", and an empty cue gives none.
TEST(AutoSubtitlesJob, HookIsTheTypedOneElseWrittenOnlyUnderTheLooksSwitch) {
    const std::vector<Cue> lines{Cue(0, 1, {}, "Big news today. More later."),
                                 Cue(1, 2, {}, "Second line.")};
    const struct {
        std::string typed;
        bool hookTitle;
        std::vector<Cue> cues;
        std::optional<std::string> hook;
    } cases[] = {
        {"  My own hook \t", false, lines, "My own hook"}, // typed: kept even with the switch off
        {"  My own hook", true, lines, "My own hook"},
        {"", true, lines, "Big news today."}, // no writer here: the first sentence
        {" \t ", true, lines, "Big news today."},
        {"", false, lines, std::nullopt},
        {"", true, {Cue(0, 1, {}, "")}, std::nullopt}, // nothing to write about
    };
    for (const auto& c : cases) {
        AutoSubtitlesRequest request;
        request.hook = c.typed;
        request.look.hookTitle = c.hookTitle;
        EXPECT_EQ(hookTitle(request, c.cues, {}), c.hook) << c.typed << c.hookTitle;
    }
}

TEST(AutoSubtitlesJob, RefusesToMakeNothingBeforeListening) {
    AutoSubtitlesRequest request;
    request.file = "/nonexistent/video.mp4"; // recognising it would fail differently
    // With burning off and no side files there is no output left to make.
    request.burn = false;
    request.files = {};
    const auto reporter = Reporter::make([](auto, auto) {});
    try {
        addSubtitles(request, *reporter);
        FAIL() << "ran with nothing to make";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "Nothing to make: set burn to true or ask for files.");
    }
}

// A movie file holding only sound has no picture to burn into: said before any listening.
TEST(AutoSubtitlesJob, BurningIntoSoundOnlyIsRefusedBeforeListening) {
    AutoSubtitlesRequest request;
    request.file = test::fixture(
        "sound-only.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
    request.burn = true;
    std::vector<std::string> statuses;
    // Updates that carry only a fraction are skipped, so the list stays empty unless the job
    // announces a stage.
    const auto reporter = Reporter::make([&](auto, std::optional<std::string> status) {
        if (status) {
            statuses.push_back(*status);
        }
    });
    try {
        addSubtitles(request, *reporter);
        FAIL() << "burned captions into sound";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(), "“sound-only.mp4” has no video that Kestrova can read.");
    }
    // The streamed part is evaluated only when the check fails, and then there is a first status
    // to show.
    EXPECT_TRUE(statuses.empty()) << statuses.front();
}

// Recognition fills the first 0.4 of the bar in one step; given lines are not listened to.
TEST(AutoSubtitlesJob, RecognisesThenWritesOrWritesTheGivenLines) {
    const test::ScratchDir scratch;
    AutoSubtitlesRequest request;
    request.file = test::speechVideo(scratch.path());
    request.burn = false;
    request.files = {F::srt, F::txt};
    // Keeps the list whole if updates arrive from more than one thread.
    std::mutex lock;
    std::vector<double> fractions;
    const auto reporter = Reporter::make(
        [&](std::optional<double> fraction, auto) {
            std::lock_guard guard(lock);
            if (fraction) {
                fractions.push_back(*fraction);
            }
        },
        RunContext{}.withFolderOverride(scratch.path()));
    // The folder override in the reporter's context sends the results to the scratch folder, and
    // their names are built from the video's "talk".
    const AutoSubtitles made = addSubtitles(request, *reporter);
    ASSERT_EQ(made.files.size(), 2u);
    EXPECT_EQ(made.files[0].filename(), "talk.srt");
    EXPECT_EQ(made.files[1].filename(), "talk transcript.txt");
    EXPECT_GE(made.lines, 1u);
    EXPECT_FALSE(test::readFile(made.files[1]).empty());
    ASSERT_FALSE(fractions.empty());
    // Nothing is burned here, so the bar must not pass the share that belongs to recognition.
    EXPECT_LE(*std::max_element(fractions.begin(), fractions.end()), 0.4 + 1e-9);

    // This cue has words but no text of its own, so the "Mine" expected in the transcript has to
    // come from its word list.
    request.cues = {Cue(0.2, 1.0, {Word("Mine", 0.2, 1.0)})};
    request.files = {F::txt};
    request.file = scratch / "not-a-video.mp4"; // never read: the lines are given
    // The file exists but is no video, so any attempt to listen to it would fail the job.
    test::writeFile(request.file, "x");
    const AutoSubtitles given = addSubtitles(request, *reporter);
    ASSERT_EQ(given.files.size(), 1u);
    // The match is exact: one line is written without a line break after it.
    EXPECT_EQ(test::readFile(given.files[0]), "Mine");
    EXPECT_EQ(given.lines, 1u);
}

} // namespace
} // namespace kestrova::pipelines
