// The video tool pages with a real clip loaded, each in its most telling state.
#include "Scenes.h"

#include "ui/kit/TimeField.h"
#include "ui/tools/CompressToSizeView.h"
#include "ui/tools/CompressVideoView.h"
#include "ui/tools/ConvertToMP4View.h"
#include "ui/tools/TrimVideoView.h"
#include "ui/tools/VideoPreview.h"
#include "ui/tools/VideoRangeEditor.h"
#include "ui/tools/VideoToGIFView.h"

#include <QLineEdit>
#include <QPushButton>

#include <fstream>

namespace kestrova::screenshots {

namespace {

// Both sources last 12 seconds, so the times typed and sought in the scenes below, up to 9, lie
// inside the clip. The scenes share the name city.mp4 and so the one encoded file.
std::filesystem::path clip(Context& context) {
    return context.media(
        "city.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=12", "-f",
                     "lavfi", "-i", "sine=frequency=330:duration=12", "-c:v", "libx264", "-preset",
                     "veryfast", "-b:v", "6M", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// Types `seconds` into the range editor's field labelled `label`.
void typeTime(QWidget& page, const QString& label, const QString& seconds) {
    // Goes through the time fields and compares the accessible name of the line edit inside each.
    // If none matches, nothing is typed.
    for (ui::TimeField* field : page.findChildren<ui::TimeField*>()) {
        if (field->editor()->accessibleName() == label) {
            field->editor()->setText(seconds);
            // setText alone doesn't emit editingFinished, which Qt sends on Return or when the
            // focus leaves. It's sent by hand so the new text is taken as a finished entry.
            emit field->editor()->editingFinished();
        }
    }
}

// Both parts are needed: the clip's info can be there while thumbnails are still missing, and a
// picture taken then would show a half-filled strip.
bool ready(ui::tools::VideoPreview& preview) {
    return preview.info() && preview.thumbs().size() == ui::tools::VideoPreview::kThumbnailCount;
}

} // namespace

KESTROVA_SCENE("video-trim", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::trimVideo);
    ToolSession& session = context.store().session(tool.id);
    // The files go into the session before the page is built on it, so the page starts with a
    // clip. The other scenes here keep the same order.
    session.setFiles({clip(context)});
    ui::tools::TrimVideoView page(tool, session);
    page.show();
    // The times are typed once the clip has been read and its thumbnails are complete, so that
    // loading can't interfere with them.
    Context::waitFor([&] { return ready(page.preview()); });
    // From 2.5 to 9 keeps 6.5 of the 12 seconds. The playhead then goes to 4, inside that range.
    typeTime(page, QStringLiteral("Start"), QStringLiteral("2.5"));
    typeTime(page, QStringLiteral("End"), QStringLiteral("9"));
    page.preview().seek(4);
    context.shoot(page, QStringLiteral("video-trim"), {1180, 980}, 800);
});

KESTROVA_SCENE("video-gif", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::videoToGIF);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({clip(context)});
    ui::tools::VideoToGIFView page(tool, session);
    page.show();
    Context::waitFor([&] { return ready(page.preview()); });
    // A range of two seconds, from 1 to 3, keeps the GIF short to make.
    typeTime(page, QStringLiteral("Start"), QStringLiteral("1"));
    typeTime(page, QStringLiteral("End"), QStringLiteral("3"));
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Make GIF")) {
            button->click();
        }
    }
    // Waits up to 60 seconds for a finished run. The result of the wait isn't looked at, so after
    // that time the page is shot in whatever state it has.
    Context::waitFor([&] { return session.job().phase() == Job::Phase::done; }, 60000);
    context.shoot(page, QStringLiteral("video-gif"), {1180, 1300}, 800);
});

KESTROVA_SCENE("video-compress", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::compressVideo);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({clip(context)});
    ui::tools::CompressVideoView page(tool, session);
    // The page isn't shown yet: the wait needs only the model, and shoot() shows the widget
    // itself.
    Context::waitFor([&] { return page.model().canRun(); });
    context.shoot(page, QStringLiteral("video-compress"), {1000, 700});
});

KESTROVA_SCENE("video-compress-to-size", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::compressToSize);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({clip(context)});
    ui::tools::CompressToSizeView page(tool, session);
    // The first preset is pressed once the clip's info is known, so the choice is made for a clip
    // that has been read.
    Context::waitFor([&] { return page.model().info.has_value(); });
    page.presetButton(0).click();
    context.shoot(page, QStringLiteral("video-compress-to-size"), {1000, 700});
});

KESTROVA_SCENE("video-convert", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::convertToMP4);
    ToolSession& session = context.store().session(tool.id);
    // A file under a video name that no reader takes: the page asks for ffmpeg.
    const std::filesystem::path odd = clip(context).parent_path() / "interview.webm";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the session gets the path. The file is written anew on each run, unlike those from
    // media().
    std::ofstream(odd) << "not a video";
    session.setFiles({clip(context), odd});
    ui::tools::ConvertToMP4View page(tool, session);
    // One unreadable file is enough to end the wait. The good clip stays beside it in the list.
    Context::waitFor([&] { return !page.model().unreadable.empty(); });
    context.shoot(page, QStringLiteral("video-convert"), {1000, 640});
});

KESTROVA_SCENE("video-mute", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::removeAudio);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({clip(context)});
    ui::tools::RemoveAudioView page(tool, session);
    // Pressed by its label without waiting for the clip first; the wait below covers the whole
    // run.
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Remove Audio")) {
            button->click();
        }
    }
    Context::waitFor([&] { return session.job().phase() == Job::Phase::done; }, 60000);
    context.shoot(page, QStringLiteral("video-mute"), {1000, 640});
});

} // namespace kestrova::screenshots
