// The window's shell: the main window on its home page, the sidebar filtered by a search,
// and the tool picker for three dropped files. Run with QT_SCALE_FACTOR=2 for the 200 % set.
#include "Scenes.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/PickToolSheet.h"
#include "app/Sidebar.h"

#include <QLineEdit>

namespace kestrova::screenshots {

namespace {

std::vector<std::filesystem::path> threeFiles(Context& context) {
    return {context.media("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                                       "1", "-pix_fmt", "yuv420p"}),
            context.media("voice.m4a", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1"}),
            context.media("photo.jpg",
                          {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"})};
}

} // namespace

KESTROVA_SCENE("app-home", [](Context& context) {
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    context.shoot(window, QStringLiteral("app-home"));
});

KESTROVA_SCENE("app-window-1280x800", [](Context& context) {
    app::AppDelegate delegate;
    context.store().setRoute(Route::toolPage(ToolID::compressVideo));
    app::MainWindow window(context.store(), delegate);
    context.shoot(window, QStringLiteral("app-window-1280x800"), {1280, 800});
});

KESTROVA_SCENE("app-sidebar-search", [](Context& context) {
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    context.store().setQuery("audio");
    context.shoot(window, QStringLiteral("app-sidebar-search"), {1280, 800});
});

KESTROVA_SCENE("app-picker", [](Context& context) {
    app::PickToolSheet sheet(threeFiles(context), false); // the window offers no chat yet
    context.shoot(sheet, QStringLiteral("app-picker"), sheet.sizeHint());
});

} // namespace kestrova::screenshots
