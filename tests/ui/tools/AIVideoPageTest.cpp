/*
 * Tests the AI video tool from its rules up to the whole page. The model functions work on a
 * draft, which holds the idea, the scenes, the made clips and the settings; the page shows that
 * draft and writes edits back to it. A fake engine takes the place of the planner and the video
 * maker, and a store with fixed answers that of the installed model. Plans and jobs finish later
 * than the click that starts them, so the tests wait on the draft or the job. Scenes are known by
 * id throughout, and made clips are kept under those ids.
 */
#include "PageButtons.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "ui/tools/AIVideoModel.h"
#include "ui/tools/AIVideoView.h"
#include "ui/tools/ModelStatusCard.h"
#include "ui/tools/ReferenceWell.h"
#include "ui/tools/SceneRow.h"
#include "ui/tools/StyleChips.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <mutex>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using Model = AIVideoModel;
using AIVideo::StoryScene;
using Kind = VideoModelStore::State::Kind;

// Every scene made here has the same shot description, so scenes differ by narration, media and
// id. A test can then change the description by one character and know that this alone had the
// effect.
StoryScene scene(std::string narration, std::optional<fs::path> media = std::nullopt) {
    StoryScene made = StoryScene::make(std::move(narration), "A fox in the snow");
    made.media = std::move(media);
    return made;
}

// A planner that answers at once with `plan` (or fails with `error`), and a maker that hands
// back a clip for every scene without media.
struct FakeEngine {
    // The planner takes this lock while it reads plan and error. The page test sets those two
    // without it, which is right only while no plan is running.
    std::mutex lock;
    AIVideo::Plan plan{"Fox on Skis", {}};
    std::optional<std::string> error;
    // The plan function holds this object by pointer, so a FakeEngine must be alive whenever a
    // plan starts. Tests that hand a draft the engine of a temporary one start no plan. The make
    // function captures nothing.
    AIVideoDraft::Engine engine() {
        return {.plan =
                    [this](const AIVideoDraft::PlanOrder&, const RunContext&) {
                        std::lock_guard guard(lock);
                        if (error) {
                            throw KestrovaError(*error);
                        }
                        return plan;
                    },
                .make =
                    [](const std::vector<StoryScene>& scenes, const AIVideo::AssemblySettings&,
                       const VideoModel::ClipHandler& onClip, Reporter&) {
                        for (const StoryScene& each : scenes) {
                            // A scene with media of its own gets no clip, which lets a test tell
                            // the two kinds apart afterwards.
                            if (!each.media) {
                                onClip(each.id, "/clips/" + each.id + ".mp4");
                            }
                        }
                        return AIVideoDraft::Files{"/out/Fox on Skis.mp4"};
                    }};
    }
};

// A model store in the state the test names; "unsupported" is this platform's own answer.
VideoModelStore::Runner storeIn(Kind kind) {
    VideoModelStore::Runner runner = VideoModelStore::Runner::real();
    // For unsupported, all the real answers stay, so that state appears only on a platform that
    // gives a reason. Otherwise three answers are replaced, and any kind but ready amounts to "not
    // installed". Folder, install and remove remain the real ones, so a test on such a store must
    // not start a download or a removal.
    if (kind != Kind::unsupported) {
        runner.unsupportedReason = [] { return std::optional<std::string>(); };
        runner.isInstalled = [kind] { return kind == Kind::ready; };
        runner.diskUsage = [] { return std::int64_t(0); };
    }
    return runner;
}

TEST(AIVideoModel, MakeVideoAndItsNoteFollowTheScenesAndTheModel) {
    // Settings outlive a single test, so the learned speeds are emptied first; a speed left from
    // before would change the notes.
    Settings::setString(Settings::kVideoModelSecondsPerStep, "{}");
    // In the rows, ready says whether the model can be used and statusCard whether its card is
    // expected. No note at all is expected when there are no scenes.
    struct Case {
        const char* name;
        std::vector<StoryScene> scenes;
        bool clipsForAll;
        bool ready;
        bool canMake;
        bool statusCard;
        std::optional<QString> note;
    };
    const QString download =
        "Download the video model first, or give every scene your own clip or photo.";
    const QString allReady = "All shots are ready: making the video takes about a minute.";
    // Own media for every scene is what makes the model unnecessary: the video can then be made
    // without it and the status card goes. One scene without media is enough to bring both back.
    // Clips already made change the note but do not hide the card.
    const Case cases[] = {
        {"no scenes", {}, false, true, false, true, std::nullopt},
        {"no scenes, no model", {}, false, false, false, true, std::nullopt},
        {"model shots, no model", {scene("a"), scene("b")}, false, false, false, true, download},
        {"own media, no model",
         {scene("a", "/a.mov"), scene("b", "/b.jpg")},
         false,
         false,
         true,
         false,
         allReady},
        {"one own, one model, no model",
         {scene("a", "/a.mov"), scene("b")},
         false,
         false,
         false,
         true,
         download},
        {"model ready, speed unknown",
         {scene("a"), scene("b")},
         false,
         true,
         true,
         true,
         "2 shots to make. The first one measures this computer's speed."},
        {"one shot to make",
         {scene("a", "/a.jpg"), scene("b")},
         false,
         true,
         true,
         true,
         "1 shot to make. The first one measures this computer's speed."},
        {"every shot made", {scene("a"), scene("b")}, true, true, true, true, allReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIVideoDraft draft(FakeEngine().engine());
        draft.setScenes(c.scenes);
        if (c.clipsForAll) {
            for (const StoryScene& each : c.scenes) {
                // Clips are stored by scene id. The draft's scenes were copied from this list and
                // keep their ids, so the ids here still match.
                draft.setClip(each.id, "/clips/x.mp4");
            }
        }
        EXPECT_EQ(Model::canMake(draft, c.ready), c.canMake);
        EXPECT_EQ(Model::showsStatusCard(draft), c.statusCard);
        EXPECT_EQ(Model::note(draft, c.ready), c.note);
    }

    // A learned speed: two 33-frame shots at 0.5 s a step, 20 steps, and 25 s of loading.
    Settings::setString(Settings::kVideoModelSecondsPerStep, R"({"480x832/33": 0.5})");
    AIVideoDraft draft(FakeEngine().engine());
    draft.setScenes({scene("one two three four"), scene("five six seven")});
    // Two shots of 20 steps at 0.5 s take 2 × 20 × 0.5 = 20 s, and 25 s of loading make 45 s.
    EXPECT_EQ(Model::note(draft, true), "2 shots to make · about 45 s on this computer");
}

TEST(AIVideoModel, IdeaCardTexts) {
    AIVideoDraft draft(FakeEngine().engine());
    struct PlanCase {
        const char* idea;
        bool writer;
        bool canPlan;
    };
    // An idea made of blanks, tabs and line breaks counts as none, and a good idea is still no use
    // without a writer.
    const PlanCase plans[] = {
        {"", true, false},
        {"  \n\t ", true, false},
        {"x", true, true},
        {"A fox", false, false}, // no writer
    };
    for (const PlanCase& c : plans) {
        SCOPED_TRACE(c.idea);
        draft.setIdea(c.idea);
        EXPECT_EQ(Model::canPlan(draft, c.writer), c.canPlan);
    }
    // The title depends on whether the draft has scenes, not on whether a plan was ever made;
    // setting scenes by hand changes it below.
    EXPECT_EQ(Model::planTitle(draft), "Plan Scenes");
    EXPECT_EQ(Model::characterHelp(0), "Add a picture of your character and the AI model keeps "
                                       "them looking the same in every shot.");
    EXPECT_EQ(Model::characterHelp(1),
              "The model uses this picture to keep your character the same in every shot.");
    EXPECT_EQ(Model::characterHelp(2),
              "The model uses these pictures to keep your character the same in every shot.");
    EXPECT_EQ(Model::characterHelp(3), Model::characterHelp(2));
    EXPECT_EQ(Model::lengthLabel(30), "30 s");

    // A scene without words still takes up time in the video, so the summary cannot drop to 0 s.
    draft.setScenes({scene("")});
    EXPECT_EQ(Model::planTitle(draft), "Plan Again");
    EXPECT_EQ(Model::summary(draft), "1 scene · about 3 s");
    draft.setScenes({scene("one two three four five")}); // 2.5 s: halves away from zero
    EXPECT_EQ(Model::summary(draft), "1 scene · about 3 s");
    draft.setScenes({scene("one two three four five"), scene("one two three four")}); // 4.6 s
    EXPECT_EQ(Model::summary(draft), "2 scenes · about 5 s");
}

TEST(AIVideoModel, NarrationChoosesTheLanguagesDefaultVoice) {
    AIVideoDraft draft(FakeEngine().engine());
    std::vector<std::string> asked;
    // Knows a voice for Hindi only and notes each language it is asked for. The view is copied
    // into a string, since what it points to need not last beyond the call.
    const auto lookup = [&](std::string_view language) -> std::optional<Voice> {
        asked.emplace_back(language);
        if (language == "hi") {
            return Voice{.identifier = "espeak-ng:inc/hi", .name = "Hindi", .language = "hi-IN"};
        }
        return std::nullopt;
    };
    Settings::setString(Settings::kTtsLanguage, "en-US");
    // The script part of the tag is dropped before the lookup, so "hi-Latn" asks for "hi". The
    // setting then takes the voice's own language, "hi-IN", and not the tag that was passed in.
    Model::followNarration(draft, "hi-Latn", lookup);
    EXPECT_EQ(Settings::stringValue(Settings::kTtsLanguage), "hi-IN");
    EXPECT_EQ(draft.voiceID(), "espeak-ng:inc/hi");
    // No voice for the language: the voice settings stay.
    Model::followNarration(draft, "zh-Hans", lookup);
    Model::followNarration(draft, "ta", lookup);
    EXPECT_EQ(asked, (std::vector<std::string>{"hi", "zh", "ta"}));
    EXPECT_EQ(Settings::stringValue(Settings::kTtsLanguage), "hi-IN");
    EXPECT_EQ(draft.voiceID(), "espeak-ng:inc/hi");
}

TEST(AIVideoModel, SceneRowEdits) {
    AIVideoDraft draft(FakeEngine().engine());
    const StoryScene a = scene("A"), b = scene("B"), c = scene("C");
    // Joins the narrations in list order, so the order of the scenes can be checked as one short
    // string.
    const auto ids = [&] {
        std::string text;
        for (const auto& each : draft.scenes()) {
            text += each.narration;
        }
        return text;
    };
    draft.setScenes({a, b, c});
    Model::move(draft, a.id, -1); // first up: nothing
    Model::move(draft, c.id, 1);  // last down: nothing
    Model::move(draft, "not-a-scene", 1);
    EXPECT_EQ(ids(), "ABC");
    Model::move(draft, c.id, -1);
    EXPECT_EQ(ids(), "ACB");
    EXPECT_EQ(Model::indexOf(draft, c.id), 1u);
    // An unknown id gives 0, the same as the first scene, so the result cannot be used to tell
    // whether a scene exists.
    EXPECT_EQ(Model::indexOf(draft, "gone"), 0u);

    // A copy right below, with everything but its id; a stale index puts it at the end.
    StoryScene own = b;
    draft.setClip(b.id, "/clips/b.mp4");
    // In the order ACB the scene B is at index 2, so its copy goes to index 3.
    Model::duplicate(draft, b.id, 2);
    ASSERT_EQ(draft.scenes().size(), 4u);
    const StoryScene copy = draft.scenes()[3];
    EXPECT_NE(copy.id, b.id);
    EXPECT_EQ(copy.narration, b.narration);
    EXPECT_EQ(copy.seed, b.seed);
    // The made clip stays with the original: clips are kept by id and the copy has a new one, so
    // its shot has yet to be made.
    EXPECT_EQ(Model::source(draft, copy), Model::Source::aiModel);
    // Index 9 lies past the four scenes, so the copy of A goes to the end instead of below its
    // original.
    Model::duplicate(draft, a.id, 9);
    EXPECT_EQ(ids(), "ACBBA");
    // Takes both copies out by id, which leaves the original B at index 2 for the checks that
    // follow.
    Model::remove(draft, copy.id);
    Model::remove(draft, draft.scenes().back().id);
    EXPECT_EQ(ids(), "ACB");

    // The made clip goes with a new take, a new shot text or the character switch; not with
    // the narration or own media.
    EXPECT_EQ(Model::source(draft, draft.scenes()[2]), Model::Source::shotReady);
    Model::setNarration(draft, b.id, "Changed words");
    EXPECT_TRUE(draft.clips().contains(b.id));
    // Own media comes before a made clip but does not delete it, so taking the media away brings
    // the clip back without another run.
    Model::setMedia(draft, b.id, fs::path("/own.mp4"));
    EXPECT_TRUE(draft.clips().contains(b.id));
    EXPECT_EQ(Model::source(draft, draft.scenes()[2]), Model::Source::yourMedia);
    EXPECT_EQ(Model::shown(draft, draft.scenes()[2]), fs::path("/own.mp4"));
    Model::setMedia(draft, b.id, std::nullopt); // the cached clip shows again
    EXPECT_EQ(Model::shown(draft, draft.scenes()[2]), fs::path("/clips/b.mp4"));
    // One added "!" is enough: any change of the description means the clip no longer shows what
    // is asked for.
    Model::setVisual(draft, b.id, "A fox in the snow!");
    EXPECT_FALSE(draft.clips().contains(b.id));
    // Put back before each of the next checks, because a clip already gone would make them pass
    // without proving anything.
    draft.setClip(b.id, "/clips/b.mp4");
    Model::setWithCharacter(draft, b.id, false);
    EXPECT_FALSE(draft.clips().contains(b.id));
    draft.setClip(b.id, "/clips/b.mp4");
    // The seed is drawn anew on each take, so one draw would say little about its range; fifty
    // make a value outside 1 to 999999 more likely to show.
    for (int i = 0; i < 50; ++i) {
        Model::newTake(draft, b.id);
        const int64_t seed = draft.scenes()[2].seed;
        ASSERT_TRUE(seed >= 1 && seed <= 999999) << seed;
    }
    EXPECT_FALSE(draft.clips().contains(b.id));
    EXPECT_EQ(Model::source(draft, draft.scenes()[2]), Model::Source::aiModel);

    // A new scene starts without words, description or media, but with the character switched on
    // and a seed already in range.
    Model::addScene(draft);
    const StoryScene added = draft.scenes().back();
    EXPECT_TRUE(added.narration.empty() && added.visual.empty() && !added.media);
    EXPECT_TRUE(added.withCharacter);
    EXPECT_TRUE(added.seed >= 1 && added.seed <= 999999);

    // Decided by the ending alone, in capitals or not; these files do not exist.
    EXPECT_TRUE(Model::isClip("/x/SHOT.MP4"));
    EXPECT_TRUE(Model::isClip("/x/a.webm"));
    EXPECT_FALSE(Model::isClip("/x/a.jpg"));
    EXPECT_EQ(Model::previewSize(captions::VideoAspect::Wide), QSize(480, 270));
    EXPECT_EQ(Model::previewSize(captions::VideoAspect::Vertical), QSize(270, 480));
    // 4.25 is stored exactly and so is a true half, yet it goes down to 4.2 here, while the
    // summary turns a half such as 2.5 up to 3.
    EXPECT_EQ(Model::spokenText(4.25), "4.2 s");
}

TEST(ReferenceWell, PanelDropAndRemoveRules) {
    using Files = ReferenceWell::Files;
    // Three pictures are the limit. What does not fit is left out from the end, so the earlier
    // ones keep their places.
    EXPECT_EQ(ReferenceWell::added({}, {"/1.jpg", "/2.jpg", "/3.jpg", "/4.jpg"}),
              (Files{"/1.jpg", "/2.jpg", "/3.jpg"}));
    EXPECT_EQ(ReferenceWell::added({"/1.jpg", "/2.jpg"}, {"/3.jpg", "/4.jpg"}),
              (Files{"/1.jpg", "/2.jpg", "/3.jpg"}));
    // Adding keeps a file that is already there, unlike dropping below, and removing takes out
    // every entry with that path.
    EXPECT_EQ(ReferenceWell::added({"/1.jpg"}, {"/1.jpg"}), (Files{"/1.jpg", "/1.jpg"}));
    EXPECT_EQ(ReferenceWell::removed({"/1.jpg", "/2.jpg", "/1.jpg"}, "/1.jpg"), Files{"/2.jpg"});

    Files list;
    // Traced through: the first picture is taken, the clip, the text file and the name without an
    // ending are refused, and the second "/1.png" is a repeat. "/2.HEIC" and "/3.jpg" fill the
    // list to three, so the last two find no room.
    for (const char* dropped : {"/1.png", "/clip.mp4", "/notes.txt", "/noextension", "/1.png",
                                "/2.HEIC", "/3.jpg", "/4.jpg", "/5.jpg"}) {
        list = ReferenceWell::dropped(list, dropped);
    }
    EXPECT_EQ(list, (Files{"/1.png", "/2.HEIC", "/3.jpg"}));

    ReferenceWell well;
    EXPECT_NE(well.addTile(), nullptr);
    well.setReferences({"/missing-1.jpg", "/missing-2.jpg"});
    EXPECT_NE(well.addTile(), nullptr);
    // The tile for adding goes away at the limit. Files that cannot be found still take up a
    // place.
    well.setReferences({"/missing-1.jpg", "/missing-2.jpg", "/missing-3.jpg"});
    EXPECT_EQ(well.addTile(), nullptr);
}

// The page with its own draft and store, shown at a window's size.
struct Page {
    // The writer flag is wrapped in a function because the view asks for it by a call. The member
    // order below, not the order written here, decides what is built first.
    explicit Page(Kind kind, bool writer = true)
        : store(storeIn(kind)), draft(fake.engine()),
          view(
              ToolIDs::info(ToolID::aiVideo), session, draft, store, [] {},
              [writer] { return writer; }) {
        view.resize(1000, 900);
        view.show();
    }
    // Looked up by its title on each call, so no pointer is kept across changes of the page.
    QAbstractButton* makeVideo() { return test::buttonTitled(view, "Make Video"); }
    bool shows(QWidget* widget) { return widget->isVisibleTo(&view); }

    // The order matters: the draft's engine points at the fake, and the view works on the session,
    // the draft and the store. The view comes last and so is destroyed first, while everything it
    // uses still exists.
    FakeEngine fake;
    VideoModelStore store;
    ToolSession session{ToolID::aiVideo, nullptr};
    AIVideoDraft draft;
    AIVideoView view;
};

TEST(AIVideoPage, FromIdeaToPlannedScenesOnAComputerWithoutTheModel) {
    Page page(Kind::unsupported);
    // Makes sure the platform really gives a reason; the rest of the test depends on it.
    EXPECT_EQ(page.store.state().kind, Kind::unsupported);
    ASSERT_NE(page.makeVideo(), nullptr);
    EXPECT_TRUE(page.shows(page.view.statusCard()));
    EXPECT_FALSE(page.shows(page.view.scenesCard()));
    EXPECT_FALSE(page.shows(page.view.finishCard()));
    EXPECT_EQ(page.view.planButton()->text(), "Plan Scenes");
    EXPECT_FALSE(page.makeVideo()->isEnabled());
    EXPECT_FALSE(page.view.planButton()->isEnabled());

    page.view.ideaField()->setPlainText("  \n ");
    EXPECT_FALSE(page.view.planButton()->isEnabled());
    page.view.ideaField()->setPlainText("My own words");
    EXPECT_TRUE(page.view.planButton()->isEnabled());
    // A click on an example replaces what was typed, in the draft and in the field alike.
    page.view.exampleButtons()[2]->click();
    EXPECT_EQ(page.draft.idea(), "A little robot learns to paint");
    EXPECT_EQ(page.view.ideaField()->toPlainText(), "A little robot learns to paint");

    // The draft's style is the one selected chip; a click moves the selection.
    const auto selected = [&] {
        // Gives the positions of all selected chips, so a second chip left on would show as well
        // as a missing one.
        std::vector<int> on;
        for (size_t i = 0; i < page.view.styleChips()->chips().size(); ++i) {
            if (page.view.styleChips()->chips()[i]->isSelected()) {
                on.push_back(int(i));
            }
        }
        return on;
    };
    EXPECT_EQ(selected(), std::vector<int>{0});
    page.view.styleChips()->chips()[3]->click();
    EXPECT_EQ(page.draft.style().id, "3D cartoon");
    EXPECT_EQ(selected(), std::vector<int>{3});

    // A failed plan shows its sentence in red until the next plan starts.
    page.fake.error = "The AI writer didn't plan the scenes properly.";
    page.view.planButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !page.draft.planning(); }));
    EXPECT_TRUE(page.shows(page.view.planError()));
    EXPECT_EQ(page.view.planError()->text(), "The AI writer didn't plan the scenes properly.");
    // Changed only after planning has ended, because the planner reads both values while it runs.
    page.fake.error.reset();
    page.fake.plan.scenes = {scene("First"), scene("Second"), scene("Third")};
    page.view.planButton()->click();
    // Read right after the click, before the event loop turns: the old error has to go and the
    // button lock at the start of the plan, not at its end.
    EXPECT_FALSE(page.shows(page.view.planError()));
    EXPECT_FALSE(page.view.planButton()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return !page.draft.planning(); }));

    EXPECT_EQ(page.view.planButton()->text(), "Plan Again");
    EXPECT_TRUE(page.shows(page.view.scenesCard()));
    EXPECT_TRUE(page.shows(page.view.finishCard()));
    EXPECT_TRUE(page.shows(page.view.statusCard()));
    ASSERT_EQ(page.view.rows().size(), 3u);
    EXPECT_EQ(page.view.rows()[2]->heading(), "Scene 3");
    // This computer cannot run the model: Make Video waits for media of the person's own.
    EXPECT_FALSE(page.makeVideo()->isEnabled());
    EXPECT_EQ(Model::note(page.draft, page.store.isReady()),
              "Download the video model first, or give every scene your own clip or photo.");

    for (SceneRow* row : page.view.rows()) {
        // Replaces the file dialog, which would otherwise wait for a person. The photo does not
        // exist, and the rules checked here do not need it to.
        row->setMediaChooser([](QWidget*) { return std::optional<fs::path>("/own/photo.jpg"); });
        row->pickButton()->click();
    }
    // With own media in all three scenes nothing is left for the model, so its card and the
    // quality choice go and the video can be made without it.
    EXPECT_FALSE(page.shows(page.view.statusCard()));
    EXPECT_FALSE(page.shows(page.view.qualityRow()));
    EXPECT_TRUE(page.makeVideo()->isEnabled());
    EXPECT_EQ(page.view.rows()[0]->badgeText(), "Your media");
    EXPECT_FALSE(page.shows(page.view.rows()[0]->visualField()));

    // The new scene is empty and would need the model, so one click brings back the card and the
    // quality row and locks Make Video again.
    page.view.addSceneButton()->click();
    ASSERT_EQ(page.view.rows().size(), 4u);
    EXPECT_EQ(page.view.rows()[3]->heading(), "Scene 4");
    EXPECT_TRUE(page.shows(page.view.qualityRow()));
    EXPECT_TRUE(page.shows(page.view.statusCard()));
    EXPECT_FALSE(page.makeVideo()->isEnabled());
}

TEST(AIVideoPage, MakeVideoFillsTheShotsAsTheyArrive) {
    Page page(Kind::ready);
    // A picture of the character is what makes the character box worth showing, and only in scenes
    // whose shot the model makes.
    page.draft.setReferences({"/face.jpg"});
    page.draft.setScenes({scene("One"), scene("Two", "/own/two.jpg")});
    ASSERT_TRUE(page.makeVideo()->isEnabled());
    // This pointer is used through the run and the edit after it, so the row has to stay the same
    // widget while clips arrive. It must not be used once the scene is deleted.
    SceneRow* first = page.view.rows()[0];
    EXPECT_EQ(first->badgeText(), "AI model");
    // The first row cannot go up and the last cannot go down; the only row left, further down, can
    // do neither.
    EXPECT_FALSE(first->moveUpAction()->isEnabled());
    EXPECT_TRUE(first->moveDownAction()->isEnabled());
    EXPECT_FALSE(page.view.rows()[1]->moveDownAction()->isEnabled());
    EXPECT_TRUE(page.shows(first->characterBox()));
    EXPECT_FALSE(page.shows(page.view.rows()[1]->characterBox()));
    EXPECT_FALSE(page.shows(first->newTakeButton()));

    page.makeVideo()->click();
    // Waits for the end of the job and for a clip in the draft, since a job that is not running
    // would alone say nothing about clips having arrived.
    ASSERT_TRUE(test::waitFor(
        [&] { return !page.session.job().isRunning() && !page.draft.clips().empty(); }));
    EXPECT_EQ(page.session.job().phase(), Job::Phase::done);
    EXPECT_EQ(page.session.job().outputs(), Job::Files{"/out/Fox on Skis.mp4"});
    // Only the first scene lacked media, so its clip is the one the fake maker handed back.
    EXPECT_EQ(first->badgeText(), "AI shot ready");
    EXPECT_TRUE(page.shows(first->newTakeButton()));
    EXPECT_EQ(Model::note(page.draft, true),
              "All shots are ready: making the video takes about a minute.");

    // Typing into the shot's description drops the made clip.
    first->visualField()->setPlainText("A fox in the snow, at night");
    EXPECT_EQ(first->badgeText(), "AI model");
    EXPECT_FALSE(page.shows(first->newTakeButton()));
    EXPECT_EQ(first->picture()->toolTip(),
              "The AI model makes this shot when you press Make Video.");

    // Deleting through the row's own menu lets the row go.
    first->deleteAction()->trigger();
    ASSERT_EQ(page.view.rows().size(), 1u);
    // Headings follow the position in the list, so the former second scene is now "Scene 1".
    EXPECT_EQ(page.view.rows()[0]->heading(), "Scene 1");
    EXPECT_FALSE(page.view.rows()[0]->moveUpAction()->isEnabled());
    EXPECT_FALSE(page.view.rows()[0]->moveDownAction()->isEnabled());
    page.view.rows()[0]->deleteAction()->trigger();
    // With the last scene gone the page is back to its start: no scene list and nothing to make.
    EXPECT_FALSE(page.shows(page.view.scenesCard()));
    EXPECT_FALSE(page.makeVideo()->isEnabled());
}

TEST(AIVideoPage, MusicRowFollowsTheDraft) {
    Page page(Kind::ready);
    // The music row is part of finishing a video, and the finish card stays hidden while there are
    // no scenes.
    page.draft.setScenes({scene("One")});
    EXPECT_FALSE(page.shows(page.view.musicLevelRow()));
    EXPECT_EQ(page.view.musicButton()->text(), "Choose…");
    // The very long file name must not keep the level row or the button from showing as they do
    // for a short one.
    page.draft.setMusic(fs::path("/music/" + std::string(200, 'x') + ".m4a"));
    EXPECT_TRUE(page.shows(page.view.musicLevelRow()));
    EXPECT_EQ(page.view.musicButton()->text(), "Change…");
    // Clearing through the page has to reach the draft, and the level row goes with the music it
    // belongs to.
    test::buttonTitled(page.view, "Remove")->click();
    EXPECT_EQ(page.draft.music(), std::nullopt);
    EXPECT_FALSE(page.shows(page.view.musicLevelRow()));
}

} // namespace
} // namespace kestrova::ui::tools
