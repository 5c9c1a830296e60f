// The AI video editor and shorts maker pages: their models, the plan list's texts and the
// edit preview's jumps.
#include "ui/tools/AIVideoEditorView.h"
#include "ui/tools/EditPlanView.h"
#include "ui/tools/EditPreview.h"
#include "ui/tools/Pages.h"
#include "ui/tools/ShortsMakerView.h"

#include "../../pipelines/SpeechVideo.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <mutex>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using pipelines::EditCut;
using pipelines::EditPlan;
using CutKind = EditCut::Kind;

// Every cut gets the same kind and reason, so a test sets only its range and whether it is on. The
// cuts stay in the given order and unmerged, which lets a test feed overlapping or touching ones.
EditPlan planOf(double duration, std::vector<std::tuple<double, double, bool>> cuts) {
    EditPlan plan;
    plan.duration = duration;
    for (const auto& [from, to, on] : cuts) {
        plan.cuts.emplace_back(SecondsRange{from, to}, CutKind::pause, "0.8 s of silence", on);
    }
    return plan;
}

// An overlap must be taken off once. For 192 s with 10–40 and 30–50 on, the union is 10–50, so 192
// − 40 = 152 s reads 2:32; adding the two lengths would take off 50 s and read 2:22. The count of
// cuts, in contrast, goes by single cuts, so the same plan still says 2 of 2.
TEST(EditPlanTexts, KeptTimeIsTheLengthLessTheUnionOfTheCutsThatAreOn) {
    struct Case {
        const char* name;
        EditPlan plan;
        QString lengths;
        QString on;
    };
    const std::vector<Case> cases{
        {"no cuts", planOf(192, {}), "3:12 → 3:12", "0 of 0 cuts on"},
        {"one on, one off", planOf(192, {{10, 40, true}, {50, 60, false}}), "3:12 → 2:42",
         "1 of 2 cuts on"},
        {"overlapping count once", planOf(192, {{10, 40, true}, {30, 50, true}}), "3:12 → 2:32",
         "2 of 2 cuts on"},
        {"touching join", planOf(100, {{10, 20, true}, {20, 30, true}}), "1:40 → 1:20",
         "2 of 2 cuts on"},
        {"all off", planOf(100, {{10, 20, false}, {30, 90, false}}), "1:40 → 1:40",
         "0 of 2 cuts on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanTexts::lengths(c.plan), c.lengths);
        EXPECT_EQ(PlanTexts::cutsOn(c.plan), c.on);
    }
}

// The two columns treat fractions differently: a length is rounded to the nearest tenth, while a
// start is cut down to its whole second.
TEST(EditPlanTexts, RowsShowStartKindAndLengthToATenth) {
    // The decimal and the minus sign stay even when the value rounds to nothing, as 0.04 does, and
    // 12.96 carries over to 13.0. The sign is the typographic minus, not a hyphen.
    const std::vector<std::pair<double, QString>> lengths{
        {0.83, "−0.8 s"}, {0.04, "−0.0 s"}, {0.06, "−0.1 s"}, {2, "−2.0 s"}, {12.96, "−13.0 s"}};
    for (const auto& [length, shown] : lengths) {
        EXPECT_EQ(PlanTexts::length(EditCut({0, length}, CutKind::filler, "um")), shown);
    }
    EXPECT_EQ(PlanTexts::start(EditCut({65.2, 66}, CutKind::filler, "um")), "1:05");
    // Rounding would turn 3599.9 into 1:00:00, a time after the cut has started; cutting down
    // keeps 59:59.
    EXPECT_EQ(PlanTexts::start(EditCut({3599.9, 3600.5}, CutKind::filler, "um")), "59:59");
    EXPECT_EQ(PlanTexts::kind(EditCut({0, 1}, CutKind::shorten, "")), "To fit");
    EXPECT_EQ(PlanTexts::kind(EditCut({0, 1}, CutKind::asked, "")), "You asked");
}

// One model serves both steps, and whether it holds a plan decides which: without one the request
// only finds cuts, with one it makes the video from that plan.
TEST(AIVideoEditorModel, FindsThenMakesTheReviewedPlanWithItsTicks) {
    AIVideoEditorModel model;
    EXPECT_EQ(model.runTitle(), "Find Cuts");
    EXPECT_TRUE(model.canRun());
    model.instruction = "  the part about pricing";
    auto find = model.request("talk.mov");
    EXPECT_TRUE(find.planOnly);
    EXPECT_EQ(find.targetSeconds, std::nullopt);
    // The typed instruction is passed on unchanged, leading spaces included.
    EXPECT_EQ(find.instruction, "  the part about pricing");
    EXPECT_DOUBLE_EQ(find.pause, 0.7);
    model.target = 45;
    model.pause = 1.2;
    model.fillers = false;
    // A request is a copy of the options at the time of the call, so it has to be asked for again
    // after the options change.
    find = model.request("talk.mov");
    EXPECT_EQ(find.targetSeconds, 45.0);
    EXPECT_DOUBLE_EQ(find.pause, 1.2);
    EXPECT_FALSE(find.fillers);
    EXPECT_EQ(find.plan, std::nullopt);

    // A plan without cuts, and one with every cut off, cannot be made.
    model.plan = planOf(30, {});
    // The title depends on the plan being there, not on its cuts, so an empty plan already names
    // the second step while the run stays disabled.
    EXPECT_EQ(model.runTitle(), "Make Edited Video");
    EXPECT_FALSE(model.canRun());
    model.plan = planOf(30, {{1, 2, true}, {5, 6, true}});
    model.setAll(false);
    EXPECT_FALSE(model.canRun());
    // One cut that is on is enough to run, even with the others off.
    model.plan->cuts[1].enabled = true;
    EXPECT_TRUE(model.canRun());

    auto make = model.request("talk.mov");
    ASSERT_TRUE(make.plan);
    // Cuts that are off travel along with their tick cleared instead of being dropped, so indexes
    // in the request match those in the reviewed list.
    EXPECT_FALSE(make.plan->cuts[0].enabled);
    EXPECT_TRUE(make.plan->cuts[1].enabled);
    EXPECT_FALSE(make.planOnly);
    // The request has no caption style until captions are switched on.
    EXPECT_EQ(make.captions, std::nullopt);
    model.addCaptions = true;
    model.captionStyle = captions::CaptionStyle::Classic;
    EXPECT_EQ(model.request("talk.mov").captions, captions::CaptionStyle::Classic);
}

// Playback driven by a fake clock, checked as the preview does: every `tick` seconds, and
// once more where a cut starts before the next tick. Returns the jumps as (from, to).
std::vector<std::pair<double, double>> playWithClock(const std::vector<SecondsRange>& cuts,
                                                     double from, double to, double tick) {
    std::vector<std::pair<double, double>> jumps;
    // The clock moves forward on each pass: a jump goes to the end of a cut, and the step after it
    // is above zero. A cut too short to jump is played through tick by tick.
    double now = from;
    while (now <= to) {
        if (const auto target = EditSkips::jumpFrom(cuts, now)) {
            jumps.emplace_back(now, *target);
            now = *target;
        }
        // Measured after a possible jump, so from where playback landed. With a tick of 0.03, a
        // clock at 4.99 and a cut at 5, the step is 0.01 and the cut is caught at its start; a
        // full tick would play on to 5.02 first.
        const auto until = EditSkips::untilNextCut(cuts, now);
        now += until && *until < tick ? *until : tick;
    }
    return jumps;
}

TEST(EditSkips, JumpsOverTheCutsThatAreOnAsTheyWereMerged) {
    // Overlapping and touching cuts are one range; a cut that is off is not jumped.
    const EditPlan plan =
        planOf(30, {{5, 8, true}, {7, 10, true}, {10, 12, true}, {15, 16, false}, {20, 21, true}});
    // 5–8 overlaps 7–10, which touches 10–12, so the three become 5–12. 15–16 is off and drops
    // out, and 20–21 stands alone.
    const std::vector<SecondsRange> cuts = EditSkips::skipList(plan);
    ASSERT_EQ(cuts, (std::vector<SecondsRange>{{5, 12}, {20, 21}}));

    const auto jumps = playWithClock(cuts, 0, 30, EditSkips::kInterval);
    ASSERT_EQ(jumps.size(), 2u);
    for (size_t i = 0; i < jumps.size(); ++i) {
        // Caught as the cut starts and landed exactly on its end, where no second jump
        // follows.
        EXPECT_NEAR(jumps[i].first, cuts[i].lower, 1e-9);
        // Exact equality holds because the jump target is the cut's own end and not a computed
        // time; the start above is reached by adding up ticks, hence its tolerance.
        EXPECT_EQ(jumps[i].second, cuts[i].upper);
        EXPECT_EQ(EditSkips::jumpFrom(cuts, cuts[i].upper), std::nullopt);
    }
    EXPECT_TRUE(
        playWithClock(EditSkips::skipList(planOf(30, {{5, 8, false}})), 0, 30, 0.03).empty());
    // The next cut is timed from outside the cuts only.
    EXPECT_NEAR(EditSkips::untilNextCut(cuts, 4.99).value_or(0), 0.01, 1e-9);
    EXPECT_EQ(EditSkips::untilNextCut(cuts, 6), std::nullopt);
    EXPECT_EQ(EditSkips::untilNextCut(cuts, 12), std::nullopt); // a cut's end is in it
    // The next start is 20, so 20 − 12.5 = 7.5 s remain. At 21.5 the last cut has passed and there
    // is nothing left to wait for.
    EXPECT_NEAR(EditSkips::untilNextCut(cuts, 12.5).value_or(0), 7.5, 1e-9);
    EXPECT_EQ(EditSkips::untilNextCut(cuts, 21.5), std::nullopt);
}

// A jump needs more than 0.04 s of the cut still ahead. At 9.95 there are 0.05 s left and playback
// jumps to 10; at 9.97 only 0.03 s are left and it plays on. The same rule leaves a cut of 0.04 s
// unjumped from its very start, while one of 0.05 s is jumped at 14 but no longer at 14.02.
TEST(EditSkips, LeavesTheLastFortyMillisecondsOfACutAlone) {
    const std::vector<SecondsRange> cuts{{9, 10}, {12, 12.04}, {14, 14.05}};
    const std::vector<std::tuple<double, std::optional<double>>> cases{
        {8.99, std::nullopt}, {9, 10},
        {9.95, 10},           {9.97, std::nullopt},
        {10, std::nullopt},   {12, std::nullopt},
        {14, 14.05},          {14.02, std::nullopt},
    };
    for (const auto& [now, target] : cases) {
        SCOPED_TRACE(now);
        EXPECT_EQ(EditSkips::jumpFrom(cuts, now), target);
    }
    // Playing on from 9.97 s is not interrupted; a cut of 0.04 s stays audible.
    EXPECT_TRUE(playWithClock(cuts, 9.97, 12.1, 0.01).empty());
}

// The preview works from the skip list made when play is called, so ticking cuts in the plan has
// no effect on it until the next play.
TEST(EditPreview, KeepsTheCutsOfTheLastPlayUntilPlayedAgain) {
    EditPreview preview;
    EXPECT_FALSE(preview.isWatching());
    EditPlan plan = planOf(30, {{1, 2, false}});
    preview.play(plan);
    // Watching does not depend on having something to skip: this plan's only cut is off.
    EXPECT_TRUE(preview.isWatching());
    EXPECT_TRUE(preview.cuts().empty());
    plan.cuts[0].enabled = true;
    EXPECT_TRUE(preview.cuts().empty());
    preview.play(plan);
    EXPECT_EQ(preview.cuts(), (std::vector<SecondsRange>{{1, 2}}));
    plan.cuts[0].enabled = false;
    preview.stop();
    // Stopping neither clears the list nor reads the plan again, so the cut switched off just
    // before is still in it.
    EXPECT_EQ(preview.cuts().size(), 1u);
}

// Each clip lasts 30 s from its start. Leaving out the hook gives a clip without one, which is
// different from a clip with an empty hook.
pipelines::Clip clip(double from, double score, std::optional<std::string> hook = {}) {
    return {.range = {from, from + 30}, .text = "words", .score = score, .hook = std::move(hook)};
}

// The scores only decide the ticks; the list keeps all clips in their given order. A count of 3
// ticks 0.9, 0.9 and 0.5. With a count of 1 the two clips at 0.9 tie and the earlier one, at 40 s,
// wins. A count above the number of clips ticks them all.
TEST(ShortsMakerModel, TicksTheBestScoredMomentsAndKeepsThemInTimeOrder) {
    const std::vector<pipelines::Clip> clips{clip(0, 0.2), clip(40, 0.9, "Why?"), clip(80, 0.5),
                                             clip(120, 0.9), clip(160, 0.1)};
    struct Case {
        int count;
        std::vector<bool> ticked;
    };
    for (const Case& c : std::vector<Case>{{3, {false, true, true, true, false}},
                                           {1, {false, true, false, false, false}},
                                           {0, {false, false, false, false, false}},
                                           {9, {true, true, true, true, true}}}) {
        SCOPED_TRACE(c.count);
        const auto list = ShortsMakerModel::choices(clips, c.count);
        ASSERT_EQ(list.size(), clips.size());
        std::vector<bool> ticked;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].clip.range.lower, clips[i].range.lower);
            ticked.push_back(list[i].include);
        }
        EXPECT_EQ(ticked, c.ticked);
    }
    const auto list = ShortsMakerModel::choices(clips, 3);
    EXPECT_EQ(list[1].hook, "Why?");
    // A clip without a hook gets an empty text here, and the request turns blank text back into no
    // hook.
    EXPECT_EQ(list[0].hook, "");
}

TEST(ShortsMakerModel, TitlesTimesAndTheRequestOfEachState) {
    EXPECT_EQ(ShortsMakerModel::timeLine({65.2, 97.9}), "1:05–1:37 · 32 s");
    // The length shown is the real one cut down to whole seconds, not the difference of the two
    // times shown: 3630 − 3599.5 = 30.5 gives 30 s, although 59:59 to 1:00:30 reads as 31.
    EXPECT_EQ(ShortsMakerModel::timeLine({3599.5, 3630}), "59:59–1:00:30 · 30 s");

    ShortsMakerModel model;
    EXPECT_EQ(model.runTitle(), "Find Moments");
    model.choose = false;
    EXPECT_EQ(model.runTitle(), "Make 3 Shorts");
    model.count = 1;
    EXPECT_EQ(model.runTitle(), "Make a Short");
    // Without the writer there are no hook titles, switch or not.
    EXPECT_TRUE(model.request("v.mp4", true).hooks);
    EXPECT_FALSE(model.request("v.mp4", false).hooks);
    EXPECT_EQ(model.request("v.mp4", true).moments, std::nullopt);

    // From here the moments decide, not the options: the count is still 1 and choosing is off, yet
    // the title counts the ticks, none so far.
    model.moments = ShortsMakerModel::choices({clip(0, 1), clip(40, 1), clip(80, 1)}, 0);
    EXPECT_EQ(model.runTitle(), "Make 0 Shorts");
    EXPECT_FALSE(model.canRun());
    (*model.moments)[2].include = true;
    EXPECT_EQ(model.runTitle(), "Make 1 Short");
    EXPECT_TRUE(model.canRun());
    (*model.moments)[0].include = true;
    (*model.moments)[0].hook = " \t ";
    (*model.moments)[2].hook = "";
    auto request = model.request("v.mp4", true);
    // The count is now the number of ticked moments, 2, and the unticked one at 40 s is left out,
    // so the moment at 80 s moves up to index 1. A hook of only white space counts as none.
    EXPECT_EQ(request.count, 2);
    EXPECT_FALSE(request.hooks); // no moment has a hook
    ASSERT_EQ(request.moments->size(), 2u);
    EXPECT_EQ((*request.moments)[0].range.lower, 0);
    EXPECT_EQ((*request.moments)[0].hook, std::nullopt);
    (*model.moments)[2].hook = "  Stop scrolling ";
    request = model.request("v.mp4", false);
    // With moments at hand, hooks follow from the texts typed for them, so they stay on without
    // the writer. A hook that is not blank keeps its outer spaces.
    EXPECT_TRUE(request.hooks);
    EXPECT_EQ((*request.moments)[1].hook, "  Stop scrolling ");
}

// Matches the exact text and skips hidden buttons, so finding one also shows that the page is in
// that state. Qt reports a widget as visible only once its window is shown, so the page must be
// shown before this is called.
QAbstractButton* editRunButton(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text && candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

// One second of ffmpeg's test pattern with no sound. Two names give two files with the same
// picture, enough for a page to see its file change.
fs::path shortClip(const std::string& name) {
    return test::fixture(name, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
                                "-pix_fmt", "yuv420p"});
}

// The lists are handed to the pages directly, so no search has to run. Each page must then enter
// its review state and leave it when the session gets another file, because the times found belong
// to the old one.
TEST(EditPages, ReviewStatesFollowTheTicksAndEndWithAnotherFile) {
    ToolSession session(ToolID::aiVideoEditor, nullptr);
    session.setFiles({shortClip("edit-page-a.mp4")});
    std::unique_ptr<QWidget> page(
        makeToolPage(ToolIDs::info(ToolID::aiVideoEditor), session, nullptr));
    // The cast to a reference throws if the factory made another kind of page, which fails the
    // test at this point.
    auto& editor = dynamic_cast<AIVideoEditorView&>(*page);
    page->show();
    ASSERT_NE(editRunButton(*page, "Find Cuts"), nullptr);
    editor.takePlan(planOf(30, {{1, 2, true}, {1.5, 4, true}}));
    QAbstractButton* make = editRunButton(*page, "Make Edited Video");
    ASSERT_NE(make, nullptr);
    EXPECT_TRUE(make->isEnabled());
    EXPECT_TRUE(editor.planView().isVisible());
    editRunButton(*page, "All off")->click();
    EXPECT_FALSE(make->isEnabled());
    EXPECT_EQ(PlanTexts::lengths(*editor.model().plan), "0:30 → 0:30");
    editor.planView().setCut(1, true);
    EXPECT_TRUE(make->isEnabled());
    // Only 1.5–4 is on after the click and the tick, so 30 − 2.5 = 27.5 s are kept.
    EXPECT_EQ(editor.model().plan->kept(), 27.5);

    session.setFiles({shortClip("edit-page-b.mp4")});
    EXPECT_FALSE(editor.model().plan);
    EXPECT_FALSE(editor.planView().isVisible());
    EXPECT_NE(editRunButton(*page, "Find Cuts"), nullptr);

    ToolSession shorts(ToolID::shortsMaker, nullptr);
    shorts.setFiles({shortClip("edit-page-a.mp4")});
    std::unique_ptr<QWidget> maker(
        makeToolPage(ToolIDs::info(ToolID::shortsMaker), shorts, nullptr));
    auto& view = dynamic_cast<ShortsMakerView&>(*maker);
    maker->show();
    ASSERT_NE(editRunButton(*maker, "Find Moments"), nullptr);
    view.takeMoments(ShortsMakerModel::choices({clip(0, 1), clip(40, 3), clip(80, 2)}, 1));
    QAbstractButton* one = editRunButton(*maker, "Make 1 Short");
    ASSERT_NE(one, nullptr);
    QCheckBox* choose = nullptr;
    for (auto* box : maker->findChildren<QCheckBox*>()) {
        if (box->text() == "Let me see and choose the moments first") {
            choose = box;
        }
    }
    ASSERT_NE(choose, nullptr);
    // The choice between finding first and making at once is locked while moments are under
    // review; the new file below unlocks it.
    EXPECT_FALSE(choose->isEnabled());
    shorts.setFiles({shortClip("edit-page-b.mp4")});
    EXPECT_NE(editRunButton(*maker, "Find Moments"), nullptr);
    EXPECT_TRUE(choose->isEnabled());
}

// What a run hands back to its page, from the job's thread.
template <typename T> struct HandedOver {
    // Guards the value while the taker stores it. The tests read it without the lock, which holds
    // only because they first wait for the job to stop running.
    std::mutex lock;
    std::optional<T> value;
    std::function<void(T)> taker() {
        // The function keeps a pointer to this object, so the object must outlive the run it is
        // given to.
        return [this](T handed) {
            const std::lock_guard guard(lock);
            value = std::move(handed);
        };
    }
};

// Runs both find steps for real on synthesized speech. Each must leave its result only with the
// taker: the job goes back to idle, with no output files.
TEST(EditPages, FindStepsHandTheirListsToThePageAndMakeNothing) {
    Settings::setString(Settings::kSpeechLanguage, "en-US");
    const test::ScratchDir folder;
    const fs::path talk =
        test::speechVideo(folder.path(), "<speak>Why do your videos never get views?<break "
                                         "time=\"2s\"/>Stop making long introductions "
                                         "today.<break time=\"1s\"/></speak>");
    {
        ToolSession session(ToolID::aiVideoEditor, nullptr);
        session.setFiles({talk});
        AIVideoEditorModel model;
        // With fillers and retakes off, silence is what remains to be found. The spoken breaks of
        // 2 s and 1 s are both longer than the model's default pause of 0.7 s.
        model.fillers = false;
        model.retakes = false;
        HandedOver<EditPlan> found;
        model.run(session, found.taker());
        ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 120000));
        EXPECT_EQ(session.job().phase(), Job::Phase::idle) << session.job().error().value_or("");
        EXPECT_TRUE(session.job().outputs().empty());
        ASSERT_TRUE(found.value);
        EXPECT_FALSE(found.value->cuts.empty());
    }
    ToolSession session(ToolID::shortsMaker, nullptr);
    session.setFiles({talk});
    ShortsMakerModel model;
    model.count = 1;
    model.length = 15;
    HandedOver<std::vector<MomentChoice>> found;
    model.run(session, false, found.taker());
    ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 120000));
    EXPECT_EQ(session.job().phase(), Job::Phase::idle) << session.job().error().value_or("");
    EXPECT_TRUE(session.job().outputs().empty());
    ASSERT_TRUE(found.value);
    ASSERT_FALSE(found.value->empty());
    // More moments than the one asked for may be offered, three at most here, but only as many as
    // the count start out ticked.
    EXPECT_LE(found.value->size(), 3u);
    EXPECT_EQ(std::ranges::count_if(*found.value, &MomentChoice::include), 1);
    Settings::remove(Settings::kSpeechLanguage);
}

} // namespace
} // namespace kestrova::ui::tools
