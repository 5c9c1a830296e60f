/*
 * Makes whole Reels with a fake `claude` as the writer and checks the files, the prompts and the
 * status lines. Each test first points the settings at the fake, then queues its answers, fills in
 * a request and calls `makeReel`. The number of times the fake ran shows which texts the job asked
 * for: a script only when the request has none, then the post caption.
 */
#include "pipelines/ReelJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "FakeClaude.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

namespace kestrova::pipelines {
namespace {

namespace fs = std::filesystem;
using kestrova::test::audio::tempLeftovers;
using kestrova::test::audio::TestRun;
using kestrova::test::cleanup::contents;

// Stores the path of the fake even when the other writer is chosen, so a run count of 0 proves
// that the choice was respected, not that no tool was set. Make one before calling `makeReel`,
// which depends on these settings.
struct ClaudeWriting {
    kestrova::test::FakeClaude fake;
    explicit ClaudeWriting(bool chosen = true) {
        Settings::setString(Settings::kClaudePath, fake.tool().string());
        Settings::setString(Settings::kAiWriter, chosen ? "claude" : "apple");
    }
    // Wraps the text in the JSON object the writer's reply is read from; `dump` escapes line
    // breaks and quotes. `n` is the run to answer, counted from 1, and 0 is for tests that don't
    // tell runs apart.
    void answer(const std::string& text, int n = 0) {
        fake.answer(nlohmann::json{{"result", text}}.dump(), n);
    }
};

// Captions without key words, so the writer is asked only for the script and the caption.
captions::CaptionLook plainLook() {
    return captions::CaptionLook::vertical(captions::CaptionStyle::Highlight);
}

// 36 words: a 15-second Reel wants 35, lengthened below 31 and shortened above 38.
const std::string kScript =
    "Tea is older than paper money. It was first drunk as medicine in China. Green and black "
    "tea come from the very same plant. Follow for more quick facts about the things you drink "
    "every day.";

TEST(ReelJob, WritesTheScriptRendersItAndSavesThePostCaption) {
    ClaudeWriting writer;
    // At 36 words the script lies within 31 to 38 and is accepted as it is. Outside that range a
    // request to change its length could use up answer 2, which is meant for the caption.
    writer.answer(kScript, 1);
    writer.answer("Tea facts in 15 seconds.\n#tea #facts", 2);
    TestRun run;
    ReelRequest request;
    request.topic = "Tea facts";
    request.seconds = 15;
    request.video.aspect = captions::VideoAspect::Square;
    request.video.look = plainLook();
    const ReelResult reel = makeReel(request, *run);

    EXPECT_EQ(reel.script, kScript);
    ASSERT_EQ(reel.files.size(), 2u);
    EXPECT_EQ(reel.files[0], run.folder / "Tea facts.mp4");
    EXPECT_EQ(reel.files[1], run.folder / "Tea facts caption.txt");
    EXPECT_EQ(kestrova::test::readFile(reel.files[1]), "Tea facts in 15 seconds.\n#tea #facts");
    EXPECT_GT(media::probe(reel.files[0]).duration, 8);
    EXPECT_EQ(run.statuses.front(), "Writing the script…");
    EXPECT_EQ(writer.fake.runs(), 2);
    // `rfind` from position 0 is a "starts with" test: the caption prompt must open with the topic
    // and the complete script.
    EXPECT_EQ(writer.fake.input(2).rfind("Reel topic: Tea facts\nScript: " + kScript, 0), 0u);
}

TEST(ReelJob, TheirOwnScriptNeedsNoWriterAndACaptionFailureIsLeftOut) {
    for (const bool claude : {false, true}) {
        SCOPED_TRACE(claude);
        ClaudeWriting writer(claude);
        writer.fake.exitCode(1); // every caption request fails
        TestRun run;
        ReelRequest request;
        request.topic = "Mine";
        // The blank space around the script must be trimmed, while the words stay as given.
        request.script = "  \n My own words. Read aloud.\n";
        request.video.aspect = captions::VideoAspect::Square;
        request.video.look = plainLook();
        request.video.look = plainLook();
        const ReelResult reel = makeReel(request, *run);
        EXPECT_EQ(reel.script, "My own words. Read aloud.");
        EXPECT_EQ(reel.files, std::vector<fs::path>{run.folder / "Mine.mp4"});
        EXPECT_EQ(contents(run.folder.path()), std::vector<fs::path>{"Mine.mp4"});
        // Claude is asked once, for the caption, and not again after the failure; the other writer
        // must not start the fake at all.
        EXPECT_EQ(writer.fake.runs(), claude ? 1 : 0);
        EXPECT_EQ(run.statuses.front(), "Recording the voice-over…");
    }
}

TEST(ReelJob, CancelWhileTheCaptionIsWrittenLeavesNothing) {
    ClaudeWriting writer;
    writer.answer("A caption.");
    writer.fake.delay(30);
    TestRun run;
    const auto before = tempLeftovers();
    // Waits for the fake to start, which with a script given means the caption request, and
    // cancels during its delay. If `makeReel` ends before that, the destructor of the thread sets
    // `done` and joins, so the loop can't hang the test. It is declared after `run` and `writer`
    // so that it ends before they are destroyed.
    std::jthread canceller([&](std::stop_token done) {
        while (!done.stop_requested() && writer.fake.runs() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.stop.request_stop();
    });
    ReelRequest request;
    request.topic = "Mine";
    request.script = "My own words.";
    request.video.aspect = captions::VideoAspect::Square;
    request.video.look = plainLook();
    EXPECT_THROW(makeReel(request, *run), Cancelled);
    EXPECT_EQ(writer.fake.runs(), 1);
    // Unlike a failed caption, which leaves the video in place, a cancel must leave no file at
    // all.
    EXPECT_TRUE(contents(run.folder.path()).empty());
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(ReelJob, AGivenTitleNamesTheVideoAndStandsInForAMissingTopic) {
    ClaudeWriting writer;
    writer.answer("Posted.");
    TestRun run;
    ReelRequest request;
    request.script = "My own words.";
    request.video.title = "My title";
    request.video.aspect = captions::VideoAspect::Square;
    request.video.look = plainLook();
    request.video.look.hookTitle = true; // with no hook given, none is written
    const ReelResult reel = makeReel(request, *run);
    EXPECT_EQ(reel.files, (std::vector<fs::path>{run.folder / "My title.mp4",
                                                 run.folder / "My title caption.txt"}));
    // One run is the caption alone; a hook written for the title would have made it two.
    EXPECT_EQ(writer.fake.runs(), 1);
    // With no topic in the request, the title takes its place in the prompt as well as in the file
    // names.
    EXPECT_EQ(writer.fake.input(1).rfind("Reel topic: My title\n", 0), 0u);
    EXPECT_LE(run.fractions.back(), 0.92);
}

} // namespace
} // namespace kestrova::pipelines
