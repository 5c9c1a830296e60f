// The caption look editor over a portrait and a landscape video, and the Auto Subtitles
// page reviewing the lines heard in a spoken video.
#include "Scenes.h"

#include "core/Process.h"
#include "ui/tools/AutoSubtitlesView.h"
#include "ui/tools/CaptionLookEditor.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace kestrova::screenshots {

namespace {

// The size is "width x height" text such as "1080x1920" and goes straight into the ffmpeg source;
// yuv420p needs both numbers to be even. The clip lasts 4 s, so a time to freeze at must lie below
// that, as 1.9 and 2.4 do.
std::filesystem::path video(Context& context, const std::string& name, const std::string& size) {
    return context.media(name,
                         {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30:duration=4",
                          "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

// A spoken video: espeak-ng's words under a test picture.
std::filesystem::path captionSpokenVideo(Context& context) {
    // The speech goes through a file because ffmpeg takes it as its second input. It has to stay
    // on disk until the video is made.
    const std::filesystem::path wav =
        std::filesystem::temp_directory_path() / "kestrova-scene-speech.wav";
    Process::Options quiet;
    Process::run({"espeak-ng", "-w", wav.string(),
                  "Captions make every video easier to follow. Most people watch with the sound "
                  "off, so words on screen keep them watching until the end."},
                 quiet);
    // The test picture has no duration of its own and would run on forever; -shortest ends the
    // video with the speech.
    const std::filesystem::path made = context.media(
        "Product tour.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-i", wav.string(), "-shortest",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    // With an error code the removal doesn't throw, so a leftover sound file can't stop the scene.
    std::error_code ignored;
    std::filesystem::remove(wav, ignored);
    return made;
}

// The editor alone on a window-coloured panel, its preview held at `t`.
void shootEditor(Context& context, const std::filesystem::path& file,
                 const captions::CaptionLook& look, double t, bool allStyles, const QString& name) {
    // The panel lives on the stack and owns the layout and the editor, which are deleted with it
    // on return.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* editor = new ui::tools::CaptionLookEditor(
        {.video = file, .aspect = std::nullopt, .showEffects = true, .showPosition = true}, &panel);
    editor->setLook(look);
    layout->addWidget(editor);
    layout->addStretch(1);
    if (allStyles) {
        // The list of buttons is gathered before the first click, so buttons that a click adds are
        // not visited. Only the start of the label is compared, which leaves the rest of it free
        // to vary.
        for (auto* button : editor->findChildren<QAbstractButton*>()) {
            if (button->text().startsWith(QStringLiteral("All "))) {
                button->click();
            }
        }
    }
    // The time is set before the wait, so that the wait can cover the loading of that very frame
    // and the shot doesn't catch an empty preview.
    editor->preview()->freezeAt(t);
    panel.show();
    Context::waitFor([&] { return !editor->isLoadingFrame(); });
    // The opened style list needs more room, hence 900 high instead of 760.
    context.shoot(panel, name, {980, allStyles ? 900 : 760}, 500);
}

} // namespace

KESTROVA_SCENE("caption-look-portrait", [](Context& context) {
    captions::CaptionLook look;
    look.style = captions::CaptionStyle::Creator;
    look.emphasis = true;
    look.hookTitle = true;
    look.progressBar = true;
    look.position = captions::CaptionPosition::Middle;
    shootEditor(context, video(context, "Reel.mp4", "1080x1920"), look, 1.9, false,
                QStringLiteral("caption-look-portrait"));
});

KESTROVA_SCENE("caption-look-landscape", [](Context& context) {
    captions::CaptionLook look;
    look.style = captions::CaptionStyle::Karaoke;
    // Takes the third classic colour, so the list must hold at least three.
    look.textColor = captions::classicColors()[2].color;
    look.highlight = QColor(255, 80, 160);
    shootEditor(context, video(context, "Interview.mp4", "1920x1080"), look, 2.4, true,
                QStringLiteral("caption-look-landscape"));
});

KESTROVA_SCENE("auto-subtitles-review", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::autoSubtitles);
    ToolSession& session = context.store().session(tool.id);
    session.setFiles({captionSpokenVideo(context)});
    // The session belongs to the store and is looked up by tool, so an earlier scene may have left
    // a job in it. It is reset before the page is built on it.
    session.job().reset();
    ui::tools::AutoSubtitlesView page(tool, session);
    page.resize(1100, 1500);
    page.show();
    // A missing button is passed over, and the wait below still decides when to go on.
    if (QAbstractButton* write = button(page, QStringLiteral("Write Subtitles"))) {
        write->click();
    }
    // Hearing the speech can take long, hence the high limit; the wait ends as soon as the review
    // begins.
    Context::waitFor([&] { return page.model().isReviewing(); }, 120000);
    // Holding the preview at a fixed time keeps the shot from depending on how long the wait took.
    page.lookEditor()->preview()->freezeAt(2.0);
    context.shoot(page, QStringLiteral("auto-subtitles-review"), {1100, 1500}, 1200);
});

} // namespace kestrova::screenshots
