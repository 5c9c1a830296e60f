// The translating pages under review, on a short talk whose speech is transcribed and
// translated for real: subtitles in three languages, and the lines of a dub.
#include "Scenes.h"

#include "language/SpeechEngine.h"
#include "language/TranslationBroker.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/TranslateJob.h"
#include "ui/tools/TranslateVideoView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>

#include <memory>

namespace kestrova::screenshots {

namespace {

// Two spoken sentences with a pause between them under a moving picture.
std::filesystem::path bakingTalk(Context& context) {
    // The three audio inputs are joined in order into [a], and the picture is input 3, so adding
    // an input before it shifts the number in "3:v". The test picture has no duration of its own,
    // so -shortest is what ends the file, at the end of the speech.
    return context.media("Baking at home.mp4",
                         {"-f",
                          "lavfi",
                          "-i",
                          "flite=text=The bread needs one hour in a warm oven.:voice=slt",
                          "-f",
                          "lavfi",
                          "-i",
                          "anullsrc=r=8000:cl=mono:d=1.5",
                          "-f",
                          "lavfi",
                          "-i",
                          "flite=text=Then we eat it with butter and jam.:voice=slt",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc2=size=1280x720:rate=30",
                          "-filter_complex",
                          "[0][1][2]concat=n=3:v=0:a=1[a]",
                          "-map",
                          "3:v",
                          "-map",
                          "[a]",
                          "-shortest",
                          "-c:v",
                          "libx264",
                          "-preset",
                          "ultrafast",
                          "-c:a",
                          "aac"});
}

// Keeps the order and the count of the lines: result[i] is the text of lines[i], and draft() later
// pairs source and translation by that index.
std::vector<std::string> texts(const std::vector<Cue>& lines) {
    std::vector<std::string> result;
    for (const Cue& line : lines) {
        result.push_back(line.text);
    }
    return result;
}

// Builds the draft of one target language by pairing source line i with translation i through
// retime(). The loop stops at the shorter list, so three source lines with two translations give a
// draft of two lines, and an empty list on either side gives none.
pipelines::TranslationDraft draft(const std::string& target, const std::vector<Cue>& source,
                                  const std::vector<std::string>& translated) {
    pipelines::TranslationDraft result{target, {}};
    for (size_t i = 0; i < source.size() && i < translated.size(); ++i) {
        result.lines.push_back(pipelines::retime(source[i], translated[i]));
    }
    return result;
}

} // namespace

// The review is put together here instead of by pressing the page's run button: the speech is
// transcribed, translated by direct calls and handed to the view as finished drafts.
KESTROVA_SCENE("ai-translate", [](Context& context) {
    const auto video = bakingTalk(context);
    std::unique_ptr<QWidget> page = openPage(context, ToolID::translateVideo, {video});
    // Takes the first menu found under the page, which has to exist, as the pointer is used
    // unchecked. Its actions carry their language code as data, so the choice doesn't depend on
    // the visible labels.
    for (QAction* action : page->findChild<QMenu*>()->actions()) {
        const std::string code = action->data().toString().toStdString();
        // Spanish is left as the page has it. The ticks come before the model's targets are read
        // below, since that list decides which drafts are made.
        if (code == "fr" || code == "pt") {
            action->setChecked(true);
        }
    }
    // The offline pairs: English into Spanish, then Spanish into French and Portuguese.
    const std::vector<Cue> source =
        SpeechEngine::transcribe(video, SpeechLanguage("en-US"), *Reporter::silent()).sentences();
    // Translated once and used twice: as the Spanish draft itself and as the input for the other
    // languages. For "fr" the lines go through "eng-spa" here and then through "es-fr" in the
    // loop.
    const auto spanish = TranslationBroker::runApertium("eng-spa", texts(source));
    // Starts with the source lines and no drafts; the loop adds one draft for each target.
    pipelines::TranslationDrafts drafts{source, {}};
    auto& view = static_cast<ui::tools::TranslateVideoView&>(*page);
    // Follows the model's own list, so the drafts match the page's chosen languages in number and
    // order.
    for (const std::string& code : view.model().targets) {
        drafts.drafts.push_back(
            draft(code, source,
                  code == "es" ? spanish : TranslationBroker::runApertium("es-" + code, spanish)));
    }
    // The drafts are moved into the view, so they mustn't be read here afterwards.
    view.review(std::move(drafts));
    context.shoot(*page, QStringLiteral("ai-translate"), {1000, 1060}, 1500);
});

// Before a run: burned two-language subtitles with the look editor over the video's frame.
KESTROVA_SCENE("ai-translate-burn", [](Context& context) {
    // Opened at the size it's later shot at, so the last resize changes nothing. The talk has the
    // same file name in the three scenes here, so it's encoded once and then reused.
    std::unique_ptr<QWidget> page =
        openPage(context, ToolID::translateVideo, {bakingTalk(context)}, {1000, 1000});
    // Boxes are found by how their label begins, so the rest of the wording may change. Ticking a
    // box that is already on has no effect, which keeps this right whatever the page starts with.
    for (auto* box : page->findChildren<QCheckBox*>()) {
        if (box->text().startsWith(QStringLiteral("Burn")) ||
            box->text().startsWith(QStringLiteral("Two languages"))) {
            box->setChecked(true);
        }
    }
    context.shoot(*page, QStringLiteral("ai-translate-burn"), {1000, 1000}, 1500);
});

KESTROVA_SCENE("ai-dubbing", [](Context& context) {
    std::unique_ptr<QWidget> page = openPage(context, ToolID::aiDubbing, {bakingTalk(context)});
    ToolSession& session = context.store().session(ToolID::aiDubbing);
    // The language box is known by its accessible name, because a combo box has no label text of
    // its own to compare.
    for (auto* box : page->findChildren<QComboBox*>()) {
        if (box->accessibleName() == "Dub into") {
            // Looks the entry up by its language code. findData gives -1 when there is no such
            // entry, and that index would clear the box.
            const int spanish = box->findData(QStringLiteral("es"));
            box->setCurrentIndex(spanish);
            // Setting the index in code doesn't emit activated, which Qt keeps for a choice made
            // by the user. It's sent by hand so that a page listening for it hears of the choice.
            emit box->activated(spanish);
        }
    }
    button(*page, QStringLiteral("Translate and Check"))->click();
    // Waits for the job to leave the running phase, not for one particular ending. This relies on
    // the click above having started the run already; otherwise the wait would be over at once.
    Context::waitFor([&] { return session.job().phase() != Job::Phase::running; });
    // Time for the player to show the first frame under the lines.
    context.shoot(*page, QStringLiteral("ai-dubbing"), {1000, 900}, 1500);
});

} // namespace kestrova::screenshots
