// Tool pages inside the main window at its default size (1180×780) and its smallest
// (940×620): the range pages with a long clip, a second file after the first, a portrait
// phone clip, a broken file, and a started run. Run with --dark and QT_SCALE_FACTOR=2 for
// the other looks.
#include "Scenes.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "ui/tools/CaptionLookEditor.h"
#include "ui/tools/TrimVideoView.h"
#include "ui/tools/VideoPreview.h"
#include "ui/tools/VideoToGIFView.h"

#include <QPushButton>
#include <QScrollArea>

#include <fstream>

namespace kestrova::screenshots {

namespace {

const QSize kDefault{1180, 780};
const QSize kSmallest{940, 620};

std::filesystem::path longClip(Context& context) {
    return context.media("long 1080x1080.mp4",
                         {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=40", "-f",
                          "lavfi", "-i", "sine=frequency=330:duration=40", "-c:v", "libx264",
                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                          "-shortest"});
}

std::filesystem::path otherClip(Context& context) {
    return context.media("other.mp4",
                         {"-f", "lavfi", "-i", "smptebars=size=1280x720:rate=30:duration=8", "-c:v",
                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// A phone held upright: landscape frames stored with a quarter turn.
std::filesystem::path portraitClip(Context& context) {
    const std::filesystem::path stored = context.media(
        "landscape.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=6", "-c:v",
                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // ffmpeg writes the turn as the display matrix when it copies the stream.
    return context.media("portrait.mp4",
                         {"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// The first half of an MP4 whose index sits at its end: no reader can open it.
std::filesystem::path truncatedClip(Context& context) {
    const std::filesystem::path whole = longClip(context);
    const std::filesystem::path cut = whole.parent_path() / "truncated.mp4";
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    return cut;
}

// What Ctrl+Return does: presses the page's run button.
void run(app::MainWindow& window) {
    if (auto* button = window.page()->findChild<QPushButton*>(QStringLiteral("run"))) {
        button->click();
    }
}

template <typename Page> Page* shownPage(app::MainWindow& window) {
    Page* page = nullptr;
    Context::waitFor([&] {
        page = dynamic_cast<Page*>(window.page());
        return page && page->preview().info() &&
               page->preview().thumbs().size() == ui::tools::VideoPreview::kThumbnailCount;
    });
    return page;
}

void openInWindow(Context& context, ToolID tool, std::vector<std::filesystem::path> files,
                  const QString& name, QSize size) {
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    window.resize(size);
    window.show();
    context.store().open(tool, std::move(files));
    Context::waitFor([&] { return false; }, 1500);
    context.shoot(window, name, size, 600);
}

} // namespace

KESTROVA_SCENE("window-trim", [](Context& context) {
    for (const QSize size : {kDefault, kSmallest}) {
        openInWindow(context, ToolID::trimVideo, {longClip(context)},
                     QStringLiteral("window-trim-%1x%2").arg(size.width()).arg(size.height()),
                     size);
    }
});

KESTROVA_SCENE("window-gif", [](Context& context) {
    for (const QSize size : {kDefault, kSmallest}) {
        openInWindow(context, ToolID::videoToGIF, {longClip(context)},
                     QStringLiteral("window-gif-%1x%2").arg(size.width()).arg(size.height()), size);
    }
});

// The AI pages with a phone clip at the smallest window.
KESTROVA_SCENE("window-ai-portrait", [](Context& context) {
    openInWindow(context, ToolID::aiVideoEditor, {portraitClip(context)},
                 QStringLiteral("window-ai-editor-portrait-940x620"), kSmallest);
    openInWindow(context, ToolID::autoSubtitles, {portraitClip(context)},
                 QStringLiteral("window-auto-subtitles-portrait-940x620"), kSmallest);
});

// The pages the smallest window once scrolled sideways, and an audio page with no file yet.
KESTROVA_SCENE("window-edges", [](Context& context) {
    openInWindow(context, ToolID::autoSubtitles, {longClip(context)},
                 QStringLiteral("window-auto-subtitles-940x620"), kSmallest);
    {
        // Scrolled to the caption preview, which stands below the style controls here.
        app::AppDelegate delegate;
        app::MainWindow window(context.store(), delegate);
        window.resize(kSmallest);
        window.show();
        context.store().open(ToolID::autoSubtitles, {longClip(context)});
        Context::waitFor([&] { return false; }, 1500);
        if (auto* preview = window.page()->findChild<ui::tools::CaptionPreview*>()) {
            if (auto* scroll = window.page()->findChild<QScrollArea*>()) {
                scroll->ensureWidgetVisible(preview, 0, 24);
            }
        }
        context.shoot(window, QStringLiteral("window-auto-subtitles-preview-940x620"), kSmallest,
                      600);
    }
    openInWindow(context, ToolID::vocalRemover, {}, QStringLiteral("window-vocal-empty-940x620"),
                 kSmallest);
});

KESTROVA_SCENE("window-compress-to-size", [](Context& context) {
    openInWindow(context, ToolID::compressToSize, {longClip(context)},
                 QStringLiteral("window-compress-to-size-940x620"), kSmallest);
});

KESTROVA_SCENE("window-broken", [](Context& context) {
    openInWindow(context, ToolID::trimVideo, {truncatedClip(context)},
                 QStringLiteral("window-broken-trim"), kDefault);
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    window.resize(kDefault);
    window.show();
    context.store().open(ToolID::convertToMP4, {truncatedClip(context)});
    Context::waitFor([&] { return false; }, 500);
    Job& job = context.store().session(ToolID::convertToMP4).job();
    run(window);
    Context::waitFor([&] { return job.phase() == Job::Phase::failed; }, 60000);
    context.shoot(window, QStringLiteral("window-broken-convert"), kDefault);
});

// Scrubbed far into a long clip, then another file: the player shows the new file.
KESTROVA_SCENE("window-second-file", [](Context& context) {
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    window.resize(kDefault);
    window.show();
    context.store().open(ToolID::trimVideo, {longClip(context)});
    auto* page = shownPage<ui::tools::TrimVideoView>(window);
    page->preview().seek(26);
    Context::waitFor([&] { return page->preview().time() > 25; });
    context.store().session(ToolID::trimVideo).setFiles({otherClip(context)});
    Context::waitFor([&] { return false; }, 300);
    context.shoot(window, QStringLiteral("window-second-file-at-once"), kDefault, 0);
    shownPage<ui::tools::TrimVideoView>(window);
    context.shoot(window, QStringLiteral("window-second-file"), kDefault, 1500);
});

KESTROVA_SCENE("window-portrait", [](Context& context) {
    openInWindow(context, ToolID::trimVideo, {portraitClip(context)},
                 QStringLiteral("window-portrait"), kDefault);
});

// Ctrl+Return at the default size: the run's status comes into view.
KESTROVA_SCENE("window-run", [](Context& context) {
    app::AppDelegate delegate;
    app::MainWindow window(context.store(), delegate);
    window.resize(kDefault);
    window.show();
    context.store().open(ToolID::videoToGIF, {longClip(context)});
    shownPage<ui::tools::VideoToGIFView>(window);
    run(window);
    Job& job = context.store().session(ToolID::videoToGIF).job();
    Context::waitFor([&] { return job.phase() == Job::Phase::done; }, 60000);
    context.shoot(window, QStringLiteral("window-run-gif"), kDefault, 600);
});

} // namespace kestrova::screenshots
