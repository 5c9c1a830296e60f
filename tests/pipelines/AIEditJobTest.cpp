/*
 * Runs the talk editor end to end on small generated videos. A request either stops at the plan,
 * which a test can alter and hand back, or goes on to render one edited file into the run's
 * folder. The test run collects the statuses and bar fractions that the job reports, and these
 * show which stages took place. Where a job fails on a silent video or is cancelled, the results
 * folder must stay empty and the list of temporary leftovers must be the same as before.
 */
#include "pipelines/AIEditJob.h"

#include "core/KestrovaError.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "MediaFixtures.h"
#include "SpeechVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::cleanup::contents;
using test::cleanup::duration;
using Kind = pipelines::EditCut::Kind;

// "talk.mov": two sentences parted by two seconds of silence, a second of silence after.
fs::path pausedTalk(const fs::path& folder) {
    return test::speechVideo(folder, "Captions make every video easier to follow. <break "
                                     "time=\"2s\"/> Long pauses lose the viewer. <break "
                                     "time=\"1s\"/>");
}

// `within` must lie strictly inside a pause cut; a cut that only touches it does not count. If the
// first sentence ends at 3.0, the caller asks about 4.0: a cut from 3.2 to 4.8 matches, one from
// 4.0 to 4.8 does not.
bool hasPauseCut(const pipelines::EditPlan& plan, double within) {
    return std::ranges::any_of(plan.cuts, [&](const pipelines::EditCut& cut) {
        return cut.kind == Kind::pause && cut.range.lower < within && cut.range.upper > within &&
               cut.text.ends_with(" s of silence");
    });
}

TEST(AIEditJob, PlansThenCutsTheLongPausesOutOfATalk) {
    const test::ScratchDir sources;
    const fs::path talk = pausedTalk(sources.path());
    const double original = duration(talk);
    test::audio::TestRun run;
    const auto before = test::audio::tempLeftovers();

    pipelines::AIEditRequest request;
    request.file = talk;
    // Planning alone must write nothing. The same request is used again below with only this
    // switch changed.
    request.planOnly = true;
    const pipelines::AIEditResult planned = pipelines::editVideo(request, *run);
    EXPECT_TRUE(planned.files.empty());
    EXPECT_TRUE(contents(run.folder.path()).empty());
    // The sound's length; the container's runs on to the end of the last frame.
    EXPECT_NEAR(planned.plan.duration, original, 0.3);
    // The silence between the sentences, well inside the first half of the talk.
    const double middle = planned.plan.sentences.front().end + 1;
    EXPECT_TRUE(hasPauseCut(planned.plan, middle)) << planned.plan.cuts.size();
    EXPECT_GE(planned.plan.sentences.size(), 1u);
    EXPECT_EQ(run.statuses.front(), "Finding pauses…");
    EXPECT_NEAR(run.fractions.back(), 0.5, 0.004); // the reporter's smallest move

    request.planOnly = false;
    // The planning call left its fractions here, ending near 0.5. Kept in front of a new bar that
    // starts lower, they would make the sorted check below fail.
    run.fractions.clear();
    const pipelines::AIEditResult made = pipelines::editVideo(request, *run);
    ASSERT_EQ(made.files, std::vector<fs::path>{run.folder / "talk edited.mp4"});
    EXPECT_EQ(contents(run.folder.path()), std::vector<fs::path>{"talk edited.mp4"});
    EXPECT_NEAR(duration(made.files.front()), made.plan.kept(), 0.15);
    // At least 1.5 s must go, which is less than the 2 s break alone, so there is room for some
    // quiet kept beside the words.
    EXPECT_LT(made.plan.kept(), original - 1.5);
    EXPECT_TRUE(std::ranges::is_sorted(run.fractions));
    EXPECT_NEAR(run.fractions.back(), 1, 1e-9);
    EXPECT_EQ(test::audio::tempLeftovers(), before);
}

TEST(AIEditJob, AReviewedPlanIsMadeWithItsSwitchesWithoutPlanningAgain) {
    const test::ScratchDir sources;
    const fs::path talk = pausedTalk(sources.path());
    test::audio::TestRun run;
    pipelines::AIEditRequest request;
    request.file = talk;
    request.fillers = false;
    request.retakes = false;
    request.planOnly = true;
    pipelines::EditPlan plan = pipelines::editVideo(request, *run).plan;
    ASSERT_FALSE(plan.cuts.empty());
    // Only the first cut stays on; the reviewed plan wins over the planning fields.
    for (size_t i = 1; i < plan.cuts.size(); ++i) {
        // The later cuts stay in the list but switched off, so the job has to honour `enabled` and
        // not just the presence of a cut.
        plan.cuts[i].enabled = false;
    }
    request.plan = plan;
    request.targetSeconds = 1; // would be refused by the planner
    // Drops the planning call's statuses, so that a "Finding pauses…" found at the end can only
    // come from the second call.
    run.statuses.clear();
    const pipelines::AIEditResult made = pipelines::editVideo(request, *run);
    EXPECT_EQ(made.plan.cuts, plan.cuts);
    ASSERT_EQ(made.files.size(), 1u);
    EXPECT_NEAR(duration(made.files.front()), plan.kept(), 0.15);
    // Only the first cut may shorten the video. For a 10 s talk with a first cut of 1.8 s, more
    // than 10 - 1.8 - 0.3 = 7.9 s must be kept; taking out another pause of one second would leave
    // 7.2 s and fail.
    EXPECT_GT(plan.kept(), duration(talk) - plan.cuts.front().length() - 0.3);
    EXPECT_TRUE(std::ranges::none_of(
        run.statuses, [](const std::string& status) { return status == "Finding pauses…"; }));
}

TEST(AIEditJob, ASilentVideoFailsWithoutLeavingAnything) {
    namespace media = test::media;
    // The anullsrc filter goes on for ever by itself, so -shortest is what ends the file together
    // with the picture.
    const fs::path silent =
        test::fixture("quiet talk.mp4", media::join({media::picture("25", 3),
                                                     {"-f", "lavfi", "-i", "anullsrc=cl=mono"},
                                                     media::kH264,
                                                     media::kAac,
                                                     {"-shortest"}}));
    const auto before = test::audio::tempLeftovers();
    test::audio::TestRun run;
    pipelines::AIEditRequest request;
    request.file = silent;
    // Listening for fillers finds no speech at all.
    EXPECT_THROW(pipelines::editVideo(request, *run), KestrovaError);
    // Pauses only: the whole video is one pause, and there is nothing left to render.
    request.fillers = false;
    // With both switches off the job no longer fails for want of speech and gets as far as the
    // cuts.
    request.retakes = false;
    try {
        pipelines::editVideo(request, *run);
        ADD_FAILURE() << "rendered";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "That would cut the whole video.");
    }
    EXPECT_TRUE(contents(run.folder.path()).empty());
    EXPECT_EQ(test::audio::tempLeftovers(), before);
}

TEST(AIEditJob, ATargetMustBeAFiniteLengthOfFiveSecondsOrMore) {
    const test::ScratchDir sources;
    test::audio::TestRun run;
    pipelines::AIEditRequest request;
    // Refused before the file is looked at.
    request.file = sources / "absent.mov";
    // NaN compares false with every number and infinity is above 5, so a plain "less than 5" test
    // would let both through. 4.99 and the 5 accepted below pin the limit from either side.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -10.0, 0.0, 4.99}) {
        SCOPED_TRACE(bad);
        request.targetSeconds = bad;
        try {
            pipelines::editVideo(request, *run);
            ADD_FAILURE() << "accepted";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(),
                      "The target length must be a number of seconds, at least 5.");
        }
    }
    EXPECT_TRUE(run.statuses.empty());
    EXPECT_NO_THROW(pipelines::checkTarget(5));
    EXPECT_NO_THROW(pipelines::checkTarget(std::nullopt));
}

TEST(AIEditJob, ACancelWhileListeningOrCuttingLeavesNothing) {
    for (const std::string when : {"Listening", "Cutting"}) {
        SCOPED_TRACE(when);
        const test::ScratchDir sources;
        const fs::path talk = pausedTalk(sources.path());
        const auto before = test::audio::tempLeftovers();
        test::audio::TestRun run;
        // This reporter takes over the context of the run's own one, so the stop requested in the
        // callback reaches the job. Its callback records nothing, which is why this test does not
        // look at `run.statuses`.
        const auto reporter = Reporter::make(
            [&](std::optional<double>, std::optional<std::string> text) {
                // Only the start is compared, because the status text may go on after this word.
                if (text && text->starts_with(when)) {
                    run.stop.request_stop();
                }
            },
            run.reporter->context());
        pipelines::AIEditRequest request;
        request.file = talk;
        request.captions = captions::CaptionStyle::Classic;
        EXPECT_THROW(pipelines::editVideo(request, *reporter), Cancelled);
        EXPECT_TRUE(contents(run.folder.path()).empty());
        EXPECT_EQ(test::audio::tempLeftovers(), before);
    }
}

} // namespace
} // namespace kestrova
