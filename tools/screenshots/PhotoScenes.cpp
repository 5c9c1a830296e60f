// The photo pages, each with real pictures loaded and in its most telling state.
#include "Scenes.h"

#include "ui/tools/ImageBatchView.h"
#include "ui/tools/PassportPhotoView.h"
#include "ui/tools/RemoveBackgroundView.h"
#include "ui/tools/ResizeImageView.h"

namespace kestrova::screenshots {

namespace {

std::filesystem::path photoFixture(const std::string& name) {
    // The source folder is fixed when the program is built, so these scenes need that source tree
    // to be present when they run.
    return std::filesystem::path(KESTROVA_SOURCE_DIR) / "tests" / "fixtures" / "photo" / name;
}

std::filesystem::path testPicture(Context& context, const std::string& name,
                                  const std::string& size) {
    // A single frame of the test pattern, in the format ffmpeg picks from the ending of `name`:
    // .png and .jpg both work with the same arguments.
    return context.media(name, {"-f", "lavfi", "-i", "testsrc2=size=" + size, "-frames:v", "1"});
}

} // namespace

KESTROVA_SCENE("photo-compress", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::compressImage);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({testPicture(context, "Harbour.png", "1600x1000"),
                      testPicture(context, "Market.jpg", "1200x900")});
    ui::tools::ImageBatchView page(tool, session);
    page.show();
    // Starts the run through the page's model instead of its button, so the scene doesn't depend
    // on the button's text.
    page.model().run(session);
    // Waits for the job to stop, whether it succeeded or failed, so the picture shows the outcome
    // and not the progress.
    Context::waitFor([&] { return !session.job().isRunning(); });
    context.shoot(page, QStringLiteral("photo-compress"), {900, 760});
});

KESTROVA_SCENE("photo-resize", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::resizeImage);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({testPicture(context, "Holiday.jpg", "4032x3024")});
    ui::tools::ResizeImageView page(tool, session);
    // The preview is made in the background after the page opens and is empty until then. This
    // scene has no run, so the preview is the thing to wait for.
    Context::waitFor([&] { return page.model().preview().has_value(); });
    context.shoot(page, QStringLiteral("photo-resize"), {900, 640});
});

KESTROVA_SCENE("photo-remove-background", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::removeBackground);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({photoFixture("astronaut.jpg"), photoFixture("grace-hopper.jpg")});
    ui::tools::RemoveBackgroundView page(tool, session);
    // Either outcome ends the wait: a failed preview would otherwise hold the scene until the
    // timeout. The run starts after that, so the page has its preview before the results come in.
    Context::waitFor([&] { return page.model().cutout() || page.model().previewError(); });
    page.model().run(session);
    Context::waitFor([&] { return !session.job().isRunning(); });
    context.shoot(page, QStringLiteral("photo-remove-background"), {900, 900});
});

KESTROVA_SCENE("photo-passport", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::passportPhoto);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({photoFixture("grace-hopper.jpg")});
    ui::tools::PassportPhotoView page(tool, session);
    // The photo has to be examined before the page can run, which ends in a usable photo or an
    // error.
    Context::waitFor([&] { return page.model().canRun() || page.model().error(); });
    // With an error there is nothing to run, and the picture then shows the page with that error.
    // Otherwise the run is finished first, so its result is in the picture.
    if (page.model().canRun()) {
        page.model().run(session);
        Context::waitFor([&] { return !session.job().isRunning(); });
    }
    context.shoot(page, QStringLiteral("photo-passport"), {900, 960});
});

} // namespace kestrova::screenshots
