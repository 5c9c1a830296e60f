/*
 * Runs the text-to-video job on small scripts and checks two helpers by themselves: the one that
 * lays out cues and the one that picks the size a picture is read at. Each job test fills a
 * request, hands it to textToVideo with a reporter, then looks at the result files, the recorded
 * statuses and fractions, or the error. Tests that stop a job part-way wrap the run's own context
 * in a new reporter whose callback requests the stop. A list of temporary files taken before a run
 * is compared with one taken after it, so files that were already there do not count.
 */
#include "pipelines/TextToVideoJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "FakeClaude.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/GeneratedVideo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrova::pipelines {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::cleanup;
using kestrova::test::audio::tempLeftovers;
using kestrova::test::audio::TestRun;

TEST(ScriptCues, SpreadEachSentenceOverItsSpanInLinesSizedByShape) {
    // The third sentence has no span of its own, so it must give no cue: the expected counts add
    // up to 12 words, those of the first two sentences.
    const std::vector<std::string> sentences{"one two three four five six seven eight nine ten.",
                                             "Eleven twelve.", "Unspoken."};
    const std::vector<std::pair<double, double>> spans{{0, 4}, {4.18, 5}};
    struct Case {
        captions::VideoAspect aspect;
        std::vector<size_t> words; // per line
    };
    // A wide frame takes up to eight words a line, so ten words split 8 + 2; the two narrower
    // shapes take six, giving 6 + 4. The two-word sentence keeps a line to itself.
    for (const Case& c : {Case{captions::VideoAspect::Wide, {8, 2, 2}},
                          Case{captions::VideoAspect::Vertical, {6, 4, 2}},
                          Case{captions::VideoAspect::Square, {6, 4, 2}}}) {
        SCOPED_TRACE(int(c.aspect));
        const std::vector<Cue> cues = scriptCues(sentences, spans, c.aspect);
        ASSERT_EQ(cues.size(), c.words.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].words.size(), c.words[i]);
        }
        // The first sentence fills its span; the second starts where its voice does.
        EXPECT_DOUBLE_EQ(cues.front().start, 0);
        // The last cue but one closes the first sentence, so it ends with that span at 4 and the
        // pause up to 4.18 stays without a cue.
        EXPECT_DOUBLE_EQ(cues[cues.size() - 2].end, 4);
        EXPECT_DOUBLE_EQ(cues.back().start, 4.18);
        EXPECT_DOUBLE_EQ(cues.back().end, 5);
    }
}

TEST(TextToVideo, NarratesTheScriptOverThePicturesThatLoad) {
    TestRun run;
    const auto before = tempLeftovers();
    const fs::path photo = run.folder / "photo.png";
    ASSERT_TRUE(test::pattern(320, 200).save(QString::fromStdString(photo.string())));
    // The name ends in .png but the content is plain text, and it comes first in the request, so
    // the job has to pass over it and go on to the real picture.
    const fs::path notPhoto = run.folder / "notes.png";
    test::writeFile(notPhoto, "not a picture");

    TextToVideoRequest request;
    request.script = "Hello there. This is a short test.";
    request.title = "My clip";
    request.aspect = captions::VideoAspect::Square;
    request.images = {notPhoto, photo};
    request.hookTitle = "Watch this";
    const auto files = textToVideo(request, *run);

    ASSERT_EQ(files, std::vector<fs::path>{run.folder / "My clip.mp4"});
    EXPECT_EQ(streams(files[0]), (std::vector<std::string>{"h264,video", "aac,audio,1"}));
    EXPECT_EQ(frameSize(files[0]), "1080,1080");
    // As long as the voice-over and 0.6 s more.
    const SpokenTrack voice =
        TTSEngine::synthesize(Text::sentences(request.script), std::nullopt, 1, 1, 0.18, nullptr);
    // Samples divided by the rate give the voice's length in seconds. The voice is made again here
    // from the same script, so the expected length follows from it and not from a fixed number.
    EXPECT_NEAR(duration(files[0]), double(voice.samples.size()) / voice.rate + 0.6, 0.05);
    EXPECT_EQ(run.statuses, (std::vector<std::string>{"Recording the voice-over…",
                                                      "Rendering video…", "Adding sound…"}));
    EXPECT_TRUE(std::is_sorted(run.fractions.begin(), run.fractions.end()));
    // The bar moves while the first of two sentences is spoken (the voice-over is 0.3 of it).
    EXPECT_GT(run.fractions.front(), 0);
    // Half of the voice-over's 0.3 is 0.15, the most the bar may show while the first of two
    // sentences is being spoken.
    EXPECT_LE(run.fractions.front(), 0.15);
    EXPECT_GT(run.fractions.back(), 0.8);
    EXPECT_EQ(contents(run.folder.path()),
              (std::vector<fs::path>{"My clip.mp4", "notes.png", "photo.png"}));
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(TextToVideo, PicturesAreReadAtTheSizeThatCoversTheFrame) {
    const QSizeF tall(1080, 1920);
    struct Case {
        QSizeF picture;
        int side;
    };
    // The picture is scaled to cover the frame enlarged by 1.12, and the longer side is rounded
    // up. For 4000 × 3000 the height needs 2150.4 / 3000 = 0.7168, and 4000 × 0.7168 = 2867.2
    // gives 2868. The strip stops at 4 × 1920 = 7680, and an empty size still gives 1, not 0.
    for (const Case& c : {Case{{4000, 3000}, 2868}, // its height covers 1920 × 1.12
                          Case{{3000, 4000}, 2151}, // its height covers 1920 × 1.12
                          Case{{320, 240}, 320},    // never enlarged
                          Case{{40000, 100}, 7680}, // a strip: four frames at most
                          Case{{0, 0}, 1}}) {
        SCOPED_TRACE(c.picture.width());
        EXPECT_EQ(pipelines::slideSide(c.picture, tall), c.side);
    }
}

TEST(TextToVideo, TooManyPicturesAreRefusedBeforeAnyWork) {
    TestRun run;
    const auto before = tempLeftovers();
    TextToVideoRequest request;
    request.script = "Hello there.";
    // One picture over the limit, and none of the paths exists: the error must speak of the count,
    // which shows it is checked before a file is opened.
    request.images.assign(kMaxPictures + 1, run.folder / "missing.png");
    std::string message;
    try {
        textToVideo(request, *run);
    } catch (const KestrovaError& error) {
        message = error.message();
    }
    EXPECT_EQ(message, "That's 1001 pictures; the limit is 1000. Choose fewer.");
    EXPECT_TRUE(run.statuses.empty());
    // Exactly the limit is allowed. Only the check itself is called here, as a whole job with
    // missing pictures would test something else.
    request.images.resize(kMaxPictures);
    EXPECT_NO_THROW(checkPictureCount(request.images.size()));
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(TextToVideo, WithoutATitleIsNamedAfterTheScriptsStart) {
    TestRun run;
    TextToVideoRequest request;
    request.script = "Why: cats/dogs? A question worth asking for a long while yet.";
    request.title = "";
    const auto files = textToVideo(request, *run);
    ASSERT_EQ(files.size(), 1u);
    // The colon, slash and question mark each become one space, which is why two spaces follow
    // "Why" and "dogs". The name stops at the end of a word.
    EXPECT_EQ(files[0].filename(), "Why  cats dogs  A question worth asking.mp4");
    EXPECT_EQ(frameSize(files[0]), "1080,1920");
}

TEST(TextToVideo, BlankOrCancelledRunLeavesNothing) {
    const auto before = tempLeftovers();
    {
        TestRun run;
        TextToVideoRequest request;
        // A script of nothing but spaces, tabs and line breaks counts as empty, and is refused
        // before the first status is reported.
        request.script = " \n\t \n";
        try {
            textToVideo(request, *run);
            ADD_FAILURE() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "Write a script first.");
        }
        EXPECT_TRUE(run.statuses.empty());
        EXPECT_TRUE(contents(run.folder.path()).empty());
    }
    {
        TestRun run;
        auto reporter = Reporter::make(
            [&](std::optional<double> fraction, auto) {
                // Stops once the frames are under way.
                if (fraction && *fraction > 0.4) {
                    run.stop.request_stop();
                }
            },
            run.reporter->context());
        TextToVideoRequest request;
        request.script = "One sentence to speak. And another one after it.";
        EXPECT_THROW(textToVideo(request, *reporter), Cancelled);
        EXPECT_TRUE(contents(run.folder.path()).empty());
    }
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(TextToVideo, UnderTheHookSwitchWithoutAHookTheWriterWritesOne) {
    test::FakeClaude fake;
    fake.answer(nlohmann::json{{"result", "Say hello"}}.dump());
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    // An empty hook counts as no hook, so the writer is asked once in both of the first two rows.
    // A hook given by the user, or the switch being off, means no question at all.
    const struct {
        bool hookSwitch;
        std::optional<std::string> hook;
        int asked;
    } cases[] = {
        {true, std::nullopt, 1}, {true, "", 1}, {true, "Mine", 0}, {false, std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook.value_or("none"));
        // The count of runs has to start from zero for each row, and the answer is given again
        // after the reset.
        fake.reset();
        fake.answer(nlohmann::json{{"result", "Say hello"}}.dump());
        TestRun run;
        // The hook is settled before the voice: stop there.
        auto reporter = Reporter::make(
            [&](auto, std::optional<std::string> status) {
                // The first status stops the job, so a question to the writer is counted only if
                // it was asked before that status.
                if (status) {
                    run.stop.request_stop();
                }
            },
            run.reporter->context());
        TextToVideoRequest request;
        request.script = "Hello there. This is a short test.";
        request.look.hookTitle = c.hookSwitch;
        request.hookTitle = c.hook;
        EXPECT_THROW(textToVideo(request, *reporter), Cancelled);
        EXPECT_EQ(fake.runs(), c.asked);
        if (c.asked > 0) {
            // With no recording to listen to, the script itself takes the transcript's place in
            // the question.
            EXPECT_NE(fake.input(1).find("Video transcript start:\nHello there. This is a short "
                                         "test."),
                      std::string::npos);
        }
    }
}

} // namespace
} // namespace kestrova::pipelines
