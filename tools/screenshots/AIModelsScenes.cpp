// The AI Models page as this computer is (the video model unsupported here), with a partial
// download on disk and in the middle of a setup; the AI Video page as "--tool aiVideo" opens
// it while the switch is off.
// Run with QT_SCALE_FACTOR=2 for the 200 % set and --dark for the dark look.
#include "Scenes.h"

#include "aivideo/VideoModelStore.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "core/KestrovaError.h"
#include "ui/tools/AIModelsView.h"

#include <condition_variable>
#include <mutex>

namespace kestrova::screenshots {

namespace {

// A store whose model can be downloaded, with 7.4 GB of a setup on disk; the setup reports
// one stage and then waits until it is stopped.
VideoModelStore::Runner downloading() {
    VideoModelStore::Runner runner = VideoModelStore::Runner::real();
    runner.unsupportedReason = [] { return std::optional<std::string>(); };
    runner.isInstalled = [] { return false; };
    runner.folder = [] { return std::filesystem::path("/"); };
    runner.diskUsage = [] { return std::int64_t(7'412'000'000); };
    runner.install = [](const std::function<void(const std::string&, double)>& progress,
                        std::stop_token stop) {
        progress("Downloading the model: 7.4 GB of 19.0 GB", 0.39);
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        wake.wait(guard, stop, [] { return false; });
        throw Cancelled();
    };
    runner.remove = [] {};
    return runner;
}

} // namespace

KESTROVA_SCENE("ai-models", [](Context& context) {
    app::AppDelegate delegate;
    context.store().setRoute(Route{Route::Kind::models});
    app::MainWindow window(context.store(), delegate);
    context.shoot(window, QStringLiteral("ai-models"), {1180, 1100}, 800);
});

KESTROVA_SCENE("ai-models-partial", [](Context& context) {
    VideoModelStore store(downloading());
    ui::tools::AIModelsView page(store);
    context.shoot(page, QStringLiteral("ai-models-partial"), {940, 1000}, 800);
});

KESTROVA_SCENE("ai-models-installing", [](Context& context) {
    VideoModelStore store(downloading());
    store.install();
    ui::tools::AIModelsView page(store);
    context.shoot(page, QStringLiteral("ai-models-installing"), {940, 1000}, 800);
    store.cancel();
});

// The window as "--tool aiVideo" opens it while the feature is switched off.
KESTROVA_SCENE("ai-video-tool-option", [](Context& context) {
    app::AppDelegate delegate;
    context.store().setRoute(Route::toolPage(ToolID::aiVideo));
    app::MainWindow window(context.store(), delegate);
    context.shoot(window, QStringLiteral("ai-video-tool-option"));
});

} // namespace kestrova::screenshots
