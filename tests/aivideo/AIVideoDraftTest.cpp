/*
 * Checks the state behind making an AI video: its defaults, what it saves, the lengths and times
 * it estimates, and how planning, making and thumbnails change it. A FakeEngine takes the place of
 * the planner and the maker, so the tests choose the answer and can look at what was asked for.
 * Planning, making and clip thumbnails finish after the call that starts them, so those tests wait
 * for the draft to change before they compare. The saved settings are shared by all drafts, which
 * is how a second draft sees what the first one stored.
 */
#include "aivideo/AIVideoDraft.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <mutex>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using AIVideo::StoryScene;
using VideoModel::ShotQuality;

// Without `media` the scene is one the model has to make, and the draft counts it as pending until
// a clip is set for its id.
StoryScene scene(std::string narration, std::optional<fs::path> media = std::nullopt) {
    StoryScene made = StoryScene::make(std::move(narration), "A fox in the snow");
    made.media = std::move(media);
    return made;
}

// A planner that answers what the test gives it (a plan or an error sentence) and keeps the
// order it was given; a maker that reports a clip per scene without media.
struct FakeEngine {
    // Held by both callbacks while they touch the fields below. The tests take no lock: they set
    // the answer before a run starts and read the rest after waiting for its end.
    std::mutex lock;
    std::optional<AIVideoDraft::PlanOrder> order;
    std::variant<AIVideo::Plan, std::string> answer;
    std::vector<StoryScene> madeScenes;
    AIVideo::AssemblySettings madeSettings;

    // The callbacks keep a pointer to this object, so it has to outlive any run. Tests that plan
    // or make therefore name their FakeEngine and declare it before the draft; the ones that pass
    // a temporary never start a run.
    AIVideoDraft::Engine engine() {
        return {
            .plan =
                [this](const AIVideoDraft::PlanOrder& given, const RunContext&) {
                    std::lock_guard guard(lock);
                    order = given;
                    // A stored sentence is thrown as the planner's failure, which is the way it
                    // reaches planError(). With nothing assigned the variant holds its first
                    // alternative, an empty Plan.
                    if (const auto* error = std::get_if<std::string>(&answer)) {
                        throw KestrovaError(*error);
                    }
                    return std::get<AIVideo::Plan>(answer);
                },
            .make =
                [this](const std::vector<StoryScene>& scenes,
                       const AIVideo::AssemblySettings& settings,
                       const VideoModel::ClipHandler& onClip, Reporter&) {
                    // The lock is still held when onClip is called below, so a clip handler must
                    // not call back into this engine: the mutex is not recursive.
                    std::lock_guard guard(lock);
                    madeScenes = scenes;
                    madeSettings = settings;
                    for (const StoryScene& each : scenes) {
                        // Scenes with their own media get no clip. For one scene with a photo and
                        // one without, onClip runs once, with "/clips/<id>.mp4" for the second.
                        if (!each.media) {
                            onClip(each.id, "/clips/" + each.id + ".mp4");
                        }
                    }
                    return AIVideoDraft::Files{"/out/Fox.mp4"};
                },
        };
    }
};

TEST(AIVideoDraft, StartsFromTheSavedLanguageAndQuality) {
    struct Case {
        // No value means the setting is absent, which is different from an empty string.
        std::optional<std::string> language;
        std::optional<std::string> quality;
        std::string expectedLanguage;
        ShotQuality expectedQuality;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "en", ShotQuality::Balanced},
        {"hi-Latn", "Best", "hi-Latn", ShotQuality::Best},
        {"fr", "best", "fr", ShotQuality::Balanced}, // the id matches exactly
        {std::nullopt, "Fast", "en", ShotQuality::Fast},
        {std::nullopt, "Nonsense", "en", ShotQuality::Balanced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality.value_or("none"));
        // Both keys are cleared for each case; otherwise the "Best" of the second case would still
        // be stored in cases that set no quality.
        Settings::remove(Settings::kAiVideoLanguage);
        Settings::remove(Settings::kAiShotQuality);
        if (c.language) {
            Settings::setString(Settings::kAiVideoLanguage, *c.language);
        }
        if (c.quality) {
            Settings::setString(Settings::kAiShotQuality, *c.quality);
        }
        const AIVideoDraft draft(FakeEngine().engine());
        // The two settings are read independently: "fr" with "best" keeps French though the
        // quality falls back to Balanced.
        EXPECT_EQ(draft.language(), c.expectedLanguage);
        EXPECT_EQ(draft.quality(), c.expectedQuality);
        // Creating writes nothing.
        EXPECT_EQ(Settings::stringValue(Settings::kAiVideoLanguage), c.language);
        // An id that matched nothing stays stored as it was: after "Nonsense" the draft uses
        // Balanced, but the setting still says "Nonsense".
        EXPECT_EQ(Settings::stringValue(Settings::kAiShotQuality), c.quality);
    }
    const AIVideoDraft fresh(FakeEngine().engine());
    EXPECT_EQ(fresh.seconds(), 30);
    EXPECT_EQ(fresh.aspect(), captions::VideoAspect::Vertical);
    EXPECT_EQ(fresh.style().id, "Cinematic");
    EXPECT_EQ(fresh.look().style, captions::CaptionStyle::Creator);
    EXPECT_EQ(fresh.speed(), 1.0);
    EXPECT_EQ(fresh.musicLevel(), 0.25);
}

TEST(AIVideoDraft, SavesLanguageAndQualityOnEveryAssignmentAndAnnouncesEveryChange) {
    AIVideoDraft draft(FakeEngine().engine());
    int changes = 0;
    QObject::connect(&draft, &AIVideoDraft::changed, [&] { ++changes; });
    // Assigning the current value must still save it: the check below wants "en" in the settings,
    // not just as the default in use.
    draft.setLanguage("en"); // the value it has
    EXPECT_EQ(Settings::stringValue(Settings::kAiVideoLanguage), "en");
    draft.setQuality(ShotQuality::Best);
    EXPECT_EQ(Settings::stringValue(Settings::kAiShotQuality), "Best");
    draft.setIdea("");
    draft.setSeconds(30);
    // One signal for each of the four setters called: language, quality, idea and seconds. Setting
    // 30 seconds counts too, though a new draft already has 30.
    EXPECT_EQ(changes, 4);
    // A second draft starts with Best, so the choice went through the settings and not only
    // through the first object.
    EXPECT_EQ(AIVideoDraft(FakeEngine().engine()).quality(), ShotQuality::Best);
}

TEST(AIVideoDraft, SpokenLengths) {
    struct Case {
        const char* narration;
        double speed;
        double seconds;
    };
    // The expected values follow words ÷ (2.5 × speed) + 0.5, raised to at least 1.6, with 3.0 for
    // text without words. Ten words give 10 ÷ 2.5 + 0.5 = 4.5, and at double speed 10 ÷ 5 + 0.5 =
    // 2.5: the half second does not shrink with the speed. Two spaces must not add an empty word,
    // because three words would give 1.7 and not 1.6.
    const Case cases[] = {
        {"", 1, 3.0},
        {"   ", 1, 3.0},
        {"Hello", 1, 1.6},
        {"one two three four five six seven eight nine ten", 1, 4.5},
        {"one two three four five six seven eight nine ten", 2, 2.5},
        {"one  two", 1.0, 1.6},          // two words, raised to the minimum
        {"one two three four", 1, 2.1},  // 4 ÷ 2.5 + 0.5
        {"one\ntwo three four", 1, 1.7}, // a line break does not part words: 3 words
    };
    AIVideoDraft draft(FakeEngine().engine());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narration);
        draft.setSpeed(c.speed);
        EXPECT_NEAR(draft.spoken(scene(c.narration)), c.seconds, 1e-9);
    }
    // The last case leaves the speed at 1 as well; setting it here keeps the totals below
    // independent of the table.
    draft.setSpeed(1);
    EXPECT_EQ(draft.totalSeconds(), 0);
    draft.setScenes({scene(""), scene("Hello", fs::path("/own.jpg"))});
    // 3.0 for the silent scene and 1.6 for "Hello". A scene with its own photo counts towards the
    // length like any other.
    EXPECT_NEAR(draft.totalSeconds(), 4.6, 1e-9);
}

TEST(AIVideoDraft, PendingScenesAndEstimate) {
    AIVideoDraft draft(FakeEngine().engine());
    // Nothing to make is a known time of 0. An estimate without a value is kept for a speed that
    // is not known, so callers have to tell the two apart.
    EXPECT_EQ(draft.estimate(), 0.0);
    const StoryScene own = scene("Mine", fs::path("/own.mov"));
    const StoryScene made = scene("Made");
    const StoryScene waiting = scene("one two three four"); // 2.1 s: 33 frames
    draft.setScenes({own, made, waiting});
    // Of the three scenes, the first has its own media and the second now has a clip, which leaves
    // only the third for the model.
    draft.setClip(made.id, "/clips/made.mp4");
    ASSERT_EQ(draft.pendingModelScenes().size(), 1u);
    EXPECT_EQ(draft.pendingModelScenes()[0].id, waiting.id);
    // No speed learned at this size yet.
    EXPECT_EQ(draft.estimate(), std::nullopt);
    // The key holds the frame size and the number of frames, and the value the seconds for one
    // step. The waiting scene has to match both parts to get an estimate.
    Settings::setString(Settings::kVideoModelSecondsPerStep, R"({"480x832/33": 2.0})");
    // 2.0 seconds × 20 steps + a fixed 25 = 65 seconds.
    EXPECT_EQ(draft.estimate(), 2.0 * 20 + 25);
    draft.setQuality(ShotQuality::Fast);
    // Fast takes 12 steps, so the same learned speed gives 2.0 × 12 + 25 = 49 seconds.
    EXPECT_EQ(draft.estimate(), 2.0 * 12 + 25);
    // Learned only for the vertical size.
    draft.setAspect(captions::VideoAspect::Wide);
    // A speed is not carried over from another size: the estimate goes back to having no value,
    // although the scene and its frames are the same.
    EXPECT_EQ(draft.estimate(), std::nullopt);
    // A clip for an id no scene has changes nothing.
    draft.setClip("7F0C6E1A-9C0B-4B8E-8E3A-2D7B3C1F0A11", "/clips/old.mp4");
    EXPECT_EQ(draft.pendingModelScenes().size(), 1u);
    // Every shot there: 0, a value.
    draft.setClip(waiting.id, "/clips/waiting.mp4");
    EXPECT_EQ(draft.estimate(), 0.0);
}

TEST(AIVideoDraft, PlanReplacesScenesOrKeepsThemWithTheError) {
    FakeEngine fake;
    AIVideoDraft draft(fake.engine());
    const StoryScene old = scene("Old");
    draft.setTitle("Old title");
    draft.setScenes({old});
    draft.setClip(old.id, "/clips/old.mp4");
    draft.setIdea("A fox learns to ski");
    draft.setCharacter("a small red fox");
    draft.setSeconds(45);
    draft.setStyle(AIVideo::kStyles[2]);

    // A string in `answer` makes the fake planner throw, so this first round is the failing one.
    fake.answer = std::string("The AI writer didn't plan the scenes properly.");
    draft.plan();
    // The flag is set before plan() returns, so the wait below can't succeed before the planner
    // has run.
    EXPECT_TRUE(draft.planning());
    draft.setIdea("changed after pressing"); // does not reach the request
    ASSERT_TRUE(test::waitFor([&] { return !draft.planning(); }));
    EXPECT_EQ(draft.planError(), "The AI writer didn't plan the scenes properly.");
    EXPECT_EQ(draft.title(), "Old title");
    EXPECT_EQ(draft.scenes(), std::vector<StoryScene>{old});
    // A failed plan must leave everything as it was, finished clips included, so that an error
    // never costs work already done.
    EXPECT_TRUE(draft.clips().contains(old.id));
    ASSERT_TRUE(fake.order);
    // The order was filled when plan() was called, so it holds the idea from before the later
    // edit.
    EXPECT_EQ(fake.order->idea, "A fox learns to ski");
    EXPECT_EQ(fake.order->character, "a small red fox");
    EXPECT_EQ(fake.order->seconds, 45);
    EXPECT_EQ(fake.order->style, AIVideo::kStyles[2]);
    EXPECT_EQ(fake.order->language, "en");

    const std::vector<StoryScene> planned{scene("One"), scene("Two")};
    fake.answer = AIVideo::Plan{"Fox on Skis", planned};
    draft.plan();
    EXPECT_EQ(draft.planError(), std::nullopt); // cleared as it starts
    ASSERT_TRUE(test::waitFor([&] { return !draft.planning(); }));
    EXPECT_EQ(draft.title(), "Fox on Skis");
    EXPECT_EQ(draft.scenes(), planned);
    // Clips are kept by scene id. The planned scenes are new, so the clip of the old scene goes
    // with it.
    EXPECT_TRUE(draft.clips().empty());
    EXPECT_EQ(draft.planError(), std::nullopt);
}

TEST(AIVideoDraft, MakingSettingsFollowTheDraft) {
    struct Case {
        std::string voiceID;
        std::string title;
        bool hookTitle;
        std::optional<std::string> voice;
        std::optional<std::string> hook;
    };
    // An empty voice id becomes no voice. The hook needs both the switch and a title: "Fox" with
    // the switch on gives "Fox", while an empty title or a switched-off hook gives none. The title
    // itself is passed on in all three cases.
    const Case cases[] = {
        {"", "Fox", true, std::nullopt, "Fox"},
        {"flite:slt", "", true, "flite:slt", std::nullopt},
        {"flite:slt", "Fox", false, "flite:slt", std::nullopt},
    };
    AIVideoDraft draft(FakeEngine().engine());
    draft.setSpeed(1.2);
    draft.setMusic(fs::path("/music.m4a"));
    draft.setReferences({"/a.jpg"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voiceID + "/" + c.title);
        draft.setVoiceID(c.voiceID);
        draft.setTitle(c.title);
        // Changes only the switch on a copy of the current look, so the caption style checked at
        // the end is still the one the draft started with.
        captions::CaptionLook look = draft.look();
        look.hookTitle = c.hookTitle;
        draft.setLook(look);
        const AIVideo::AssemblySettings settings = draft.settings();
        EXPECT_EQ(settings.voiceID, c.voice);
        EXPECT_EQ(settings.hook, c.hook);
        EXPECT_EQ(settings.title, c.title);
        // 1.2 has no exact binary form, so the double given to the draft and the float in the
        // settings differ slightly; the comparison is made between floats.
        EXPECT_FLOAT_EQ(settings.speed, 1.2f);
        EXPECT_FLOAT_EQ(settings.musicLevel, 0.25f);
        EXPECT_EQ(settings.music, fs::path("/music.m4a"));
        EXPECT_EQ(settings.references, AIVideoDraft::Files{"/a.jpg"});
        EXPECT_EQ(settings.look.style, captions::CaptionStyle::Creator);
    }
}

TEST(AIVideoDraft, MakeRunsTheJobOnCopiesAndCollectsClips) {
    FakeEngine fake;
    AIVideoDraft draft(fake.engine());
    const StoryScene own = scene("Mine", fs::path("/own.jpg"));
    const StoryScene shot = scene("Shot");
    draft.setScenes({own, shot});
    Job job(ToolID::aiVideo, nullptr);
    draft.make(job);
    draft.setScenes({}); // edits after the start do not reach the job
    // Waits for both the end of the job and the arrival of the clip, since the one does not
    // promise that the other has reached the draft.
    ASSERT_TRUE(test::waitFor([&] { return !job.isRunning() && draft.clips().size() == 1; }));
    EXPECT_EQ(job.phase(), Job::Phase::done);
    // The photo of the first scene is not listed as an input of the job.
    EXPECT_EQ(job.inputs(), Job::Files{});
    EXPECT_EQ(job.outputs(), Job::Files{"/out/Fox.mp4"});
    // The extra parentheses keep the comma inside the braces from being read as another macro
    // argument.
    EXPECT_EQ(fake.madeScenes, (std::vector<StoryScene>{own, shot}));
    // The only clip belongs to the scene without media, and it is still collected although that
    // scene was removed from the draft after the start.
    EXPECT_EQ(draft.clips().at(shot.id), fs::path("/clips/" + shot.id + ".mp4"));
}

TEST(AIVideoDraft, ThumbnailsOfPhotosAndClips) {
    test::ScratchDir scratch;
    AIVideoDraft draft(FakeEngine().engine());
    const fs::path photo = scratch / "face.png";
    // Twice as wide as high: scaled to a width of 360, the height must come out as 600 × 360 ÷
    // 1200 = 180.
    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo.string())));
    draft.loadThumbnail(photo);
    // No wait here: the thumbnail of a photo is there as soon as the call returns.
    ASSERT_TRUE(draft.thumbnails().contains(photo));
    EXPECT_EQ(draft.thumbnails().at(photo).size(), QSize(360, 180));
    // Cached: the file is not read again.
    fs::remove(photo);
    draft.loadThumbnail(photo);
    EXPECT_TRUE(draft.thumbnails().contains(photo));

    // Unreadable: nothing stored, tried again next time.
    const fs::path broken = scratch / "broken.jpg";
    test::writeFile(broken, "not a picture");
    draft.loadThumbnail(broken);
    EXPECT_FALSE(draft.thumbnails().contains(broken));
    // The same path now holds a real picture. A remembered failure would make the next call give
    // up.
    ASSERT_TRUE(picture.save(QString::fromStdString(broken.string()), "JPEG"));
    draft.loadThumbnail(broken);
    EXPECT_TRUE(draft.thumbnails().contains(broken));

    // A clip named in capitals: its frame arrives later.
    const fs::path made = test::fixture("aivideo-draft-clip.mp4",
                                        {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=16:d=1",
                                         "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const fs::path clip = scratch / "SHOT.MP4";
    fs::copy_file(made, clip);
    draft.loadThumbnail(clip);
    // The frame of a clip is not ready when loadThumbnail() returns, unlike a photo, so the check
    // has to wait for it.
    ASSERT_TRUE(test::waitFor([&] { return draft.thumbnails().contains(clip); }));
    EXPECT_EQ(draft.thumbnails().at(clip).width(), 360);
}

} // namespace
} // namespace kestrova
