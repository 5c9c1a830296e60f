// The Transcribe page with a spoken recording: its lines under review beside the playing
// picture, one line fixed and the playhead on the second line.
#include "Scenes.h"

#include "core/Process.h"
#include "core/Settings.h"
#include "ui/tools/CueReviewEditor.h"
#include "ui/tools/CueReviewModel.h"
#include "ui/tools/Pages.h"
#include "ui/tools/TranscribeView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kestrova::screenshots {

namespace {

// What is said, a pause after each sentence so the check step finds one line per sentence.
const QStringList sentences{
    QStringLiteral("Welcome back to the weekly team update."),
    QStringLiteral("This week we finished the new caption editor."),
    QStringLiteral("We also fixed the slow search in the history page."),
    QStringLiteral("Next week we start on the export screen."),
    QStringLiteral("Thanks everyone for the careful reviews."),
};

// About twenty seconds of espeak-ng speech under a moving 720p test picture.
std::filesystem::path spokenVideo(Context& context) {
    QTemporaryDir scratch;
    const std::string speech =
        sentences.join(QStringLiteral(" <break time=\"1800ms\"/> ")).toStdString();
    const std::string wav = scratch.filePath(QStringLiteral("speech.wav")).toStdString();
    Process::Options quiet;
    Process::run({"espeak-ng", "-m", "-s", "150", "-w", wav, speech}, quiet);
    return context.media("Weekly sync.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                             "-i", wav, "-shortest", "-c:v", "libx264", "-preset",
                                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

} // namespace

KESTROVA_SCENE("ai-transcribe-review", [](Context& context) {
    const std::filesystem::path video = spokenVideo(context);
    Settings::setString(Settings::kSpeechLanguage, "en-US");
    ToolSession& session = context.store().session(ToolID::transcribe);
    session.setFiles({video});
    session.job().reset();
    std::unique_ptr<QWidget> widget(
        ui::tools::makeToolPage(ToolIDs::info(ToolID::transcribe), session, nullptr));
    auto& page = static_cast<ui::tools::TranscribeView&>(*widget);
    page.resize(1000, 900);
    page.show();
    for (auto* box : page.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Let me check and fix the words before saving") ||
            box->text() == QStringLiteral("Subtitles (.srt)")) {
            box->setChecked(true);
        }
    }
    button(page, QStringLiteral("Transcribe and Check"))->click();
    Context::waitFor([&] { return page.model().isReviewing(); }, 120000);
    ui::tools::CueReviewEditor* editor = page.reviewEditor();
    // The person has fixed what the recogniser misheard.
    for (int row = 0; row < editor->lines().rowCount() && row < sentences.size(); ++row) {
        editor->editRow(row, sentences[row]);
    }
    Context::waitFor([&] { return editor->aspect() != QSize(16, 9); });
    editor->seekToRow(std::min(1, editor->lines().rowCount() - 1));
    Context::waitFor([&] { return editor->currentRow() == 1; });
    context.shoot(page, QStringLiteral("ai-transcribe-review"), {1000, 900}, 800);
});

} // namespace kestrova::screenshots
