// The AI Video page as it is with the feature switched on, built directly beside the sidebar
// at the window's default and smallest sizes: a fresh draft on this computer (the model
// unsupported here), and a planned draft of four scenes with the model ready (one shot made,
// one scene with the person's own photo); and, on this computer without the model, a video
// made from the person's own clip and photos, as "--tool aiVideo" offers it. Run with
// QT_SCALE_FACTOR=2 for the 200 % set and
// --dark for the dark look.
#include "Scenes.h"

#include "aivideo/AIVideoDraft.h"
#include "aivideo/VideoModelStore.h"
#include "app/Sidebar.h"
#include "language/LLM.h"
#include "ui/tools/AIVideoView.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrova::screenshots {

namespace {

namespace fs = std::filesystem;

constexpr QSize kSceneDefault{1180, 780};
constexpr QSize kSceneSmallest{940, 620};

AIVideoDraft::Engine idleEngine() {
    return {
        .plan = [](const AIVideoDraft::PlanOrder&, const RunContext&) { return AIVideo::Plan{}; },
        .make = [](const auto&, const auto&, const auto&,
                   Reporter&) { return AIVideoDraft::Files{}; }};
}

VideoModelStore::Runner readyModel() {
    VideoModelStore::Runner runner = VideoModelStore::Runner::real();
    runner.unsupportedReason = [] { return std::optional<std::string>(); };
    runner.isInstalled = [] { return true; };
    runner.diskUsage = [] { return std::int64_t(21'500'000'000); };
    return runner;
}

// A warm picture standing for the person's own photo.
fs::path ownPhoto(Context& context) {
    return context.media("aivideo-own-photo.jpg",
                         {"-f", "lavfi", "-i",
                          "gradients=size=720x1280:c0=0xf4a261:c1=0x2a9d8f:"
                          "n=2:type=linear:seed=3",
                          "-frames:v", "1"});
}

// A short vertical clip standing for a shot the model made.
fs::path madeClip(Context& context) {
    return context.media("aivideo-made-shot.mp4",
                         {"-f", "lavfi", "-i",
                          "gradients=size=480x832:c0=0x1d3557:c1=0xe63946:n=2:speed=0.05:"
                          "rate=16:d=2:seed=7",
                          "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

void planned(AIVideoDraft& draft, Context& context) {
    draft.setIdea("A cat astronaut's first day on the Moon");
    draft.setCharacter("a small orange cat in a red space suit");
    draft.setTitle("Whiskers on the Moon");
    std::vector<AIVideo::StoryScene> scenes{
        AIVideo::StoryScene::make(
            "Nobody at mission control expected the new astronaut to have whiskers.",
            "A small orange cat in a red space suit floats through a bright capsule, looking at "
            "the camera."),
        AIVideo::StoryScene::make("The landing was bumpy, but Whiskers landed on all four paws.",
                                  "The lunar module settles on grey dust; the cat hops out."),
        AIVideo::StoryScene::make("First job on the Moon: find the perfect sunny spot.",
                                  "The cat curls up on a crater rim with Earth rising behind."),
        AIVideo::StoryScene::make("", "Close-up of paw prints in the moon dust."),
    };
    scenes[1].media = ownPhoto(context);
    draft.setScenes(scenes);
    draft.setClip(scenes[0].id, madeClip(context));
}

// The page beside the sidebar, as the window lays them out.
void shootBeside(Context& context, AIVideoDraft& draft, VideoModelStore& store, const QString& name,
                 QSize size, int scrollTo = 0) {
    context.store().setRoute(Route::toolPage(ToolID::aiVideo));
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new app::Sidebar(context.store(), &window);
    sidebar->setFixedWidth(240);
    row->addWidget(sidebar);
    auto* page = new ui::tools::AIVideoView(
        ToolIDs::info(ToolID::aiVideo), context.store().session(ToolID::aiVideo), draft, store,
        [] {}, [] { return LLM::isAvailable(); }, &window);
    row->addWidget(page, 1);
    if (scrollTo > 0) {
        window.resize(size);
        window.show();
        Context::waitFor([] { return false; }, 300);
        if (auto* scroll = page->findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scrollTo);
        }
    }
    context.shoot(window, name, size, 800);
}

} // namespace

KESTROVA_SCENE("ai-video-on", [](Context& context) {
    {
        VideoModelStore store; // this computer: the model cannot run here
        AIVideoDraft draft(idleEngine());
        shootBeside(context, draft, store, QStringLiteral("ai-video-on-fresh"), kSceneDefault);
        shootBeside(context, draft, store, QStringLiteral("ai-video-on-fresh-940x620"),
                    kSceneSmallest);
    }
    VideoModelStore store(readyModel());
    AIVideoDraft draft(idleEngine());
    planned(draft, context);
    shootBeside(context, draft, store, QStringLiteral("ai-video-on-planned"), kSceneDefault);
    shootBeside(context, draft, store, QStringLiteral("ai-video-on-scenes"), kSceneDefault, 820);
    shootBeside(context, draft, store, QStringLiteral("ai-video-on-scenes-940x620"), kSceneSmallest,
                900);
    shootBeside(context, draft, store, QStringLiteral("ai-video-on-all"), {1180, 3000});
});

// Every scene with the person's own clip or photo: Make Video needs no model, and the finished
// video is listed under the button.
KESTROVA_SCENE("ai-video-own-media", [](Context& context) {
    VideoModelStore store; // this computer: the model cannot run here
    AIVideoDraft draft(AIVideoDraft::Engine::real());
    draft.setIdea("A cat astronaut's first day on the Moon");
    draft.setTitle("Whiskers on the Moon");
    std::vector<AIVideo::StoryScene> scenes{
        AIVideo::StoryScene::make("Nobody expected the new astronaut to have whiskers.",
                                  "A cat in a red space suit floats through a capsule."),
        AIVideo::StoryScene::make("The landing was bumpy, but she landed on all four paws.",
                                  "The lunar module settles on grey dust."),
        AIVideo::StoryScene::make("First job on the Moon: find the perfect sunny spot.",
                                  "The cat curls up on a crater rim."),
    };
    scenes[0].media = madeClip(context);
    scenes[1].media = ownPhoto(context);
    scenes[2].media = ownPhoto(context);
    draft.setScenes(scenes);
    shootBeside(context, draft, store, QStringLiteral("ai-video-own-media-ready"), kSceneDefault);
    Job& job = context.store().session(ToolID::aiVideo).job();
    draft.make(job);
    Context::waitFor([&] { return !job.isRunning(); }, 120000);
    shootBeside(context, draft, store, QStringLiteral("ai-video-own-media-done"), kSceneDefault,
                2000);
    shootBeside(context, draft, store, QStringLiteral("ai-video-own-media-done-940x620"),
                kSceneSmallest, 2000);
});

} // namespace kestrova::screenshots
