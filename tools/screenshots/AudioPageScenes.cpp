// The audio tool pages with real sound loaded, each after a finished run.
#include "Scenes.h"

#include "ui/kit/TimeField.h"
#include "ui/tools/AudioCutterView.h"
#include "ui/tools/Pages.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace kestrova::screenshots {

KESTROVA_SCENE("audio-convert", [](Context& context) {
    // The button text carries the file count, so it has to change along with the list above it.
    shootRun(context, ToolID::convertAudio,
             {recording(context, "Interview with Dana.m4a", 20),
              recording(context, "Voice memo.m4a", 8)},
             QStringLiteral("Convert 2 Files"), QStringLiteral("audio-convert"));
});

KESTROVA_SCENE("audio-cut", [](Context& context) {
    shootRun(context, ToolID::cutAudio, {recording(context, "Summer song.m4a", 60)},
             QStringLiteral("Cut Audio"), QStringLiteral("audio-cut"), [](QWidget& page) {
                 // The cast is unchecked and relies on the page for cutAudio being an
                 // AudioCutterView.
                 auto& view = static_cast<ui::tools::AudioCutterView&>(page);
                 // The duration stays at 0 until the recording has been read; the times below are
                 // set only once it is known.
                 Context::waitFor([&] { return view.model().duration > 0; });
                 // The fields are told apart only by their order on the page: the first takes 12.5
                 // and the second 41.0, which selects 28.5 s of the 60 s song. A page with fewer
                 // than two fields would break the indexing.
                 const auto fields = page.findChildren<ui::TimeField*>();
                 // Emitting the signal reaches the page's own handlers as an edit by hand would,
                 // without typing text into the field.
                 emit fields[0]->valueEdited(12.5);
                 emit fields[1]->valueEdited(41.0);
                 for (auto* box : page.findChildren<QCheckBox*>()) {
                     box->setChecked(true);
                 }
             });
});

KESTROVA_SCENE("audio-volume", [](Context& context) {
    shootRun(context, ToolID::boostVolume, {recording(context, "Quiet lecture.m4a", 10)},
             QStringLiteral("Boost Volume"), QStringLiteral("audio-volume"));
});

KESTROVA_SCENE("audio-compress", [](Context& context) {
    // The first file is uncompressed stereo sound of 90 s, which leaves plenty to shrink. The
    // callback's condition is never true, so it is simply a pause that lasts until its limit of
    // 600 runs out.
    shootRun(context, ToolID::compressAudio,
             {context.media("Podcast episode 12.wav",
                            {"-f", "lavfi", "-i", "sine=frequency=330:duration=90", "-ac", "2"}),
              recording(context, "Meeting notes.m4a", 30)},
             QStringLiteral("Compress 2 Files"), QStringLiteral("audio-compress"),
             [](QWidget&) { Context::waitFor([] { return false; }, 600); });
});

KESTROVA_SCENE("audio-tts", [](Context& context) {
    shootRun(context, ToolID::textToSpeech, {}, QStringLiteral("Save Audio"),
             QStringLiteral("audio-tts"), [](QWidget& page) {
                 // This tool gets no files, so the text is its whole input. The first plain text
                 // editor found in the page receives it.
                 page.findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral(
                     "Welcome back to the channel. Today we look at three small habits that make "
                     "a long day easier: a short walk after lunch, water before coffee, and ten "
                     "minutes of reading before bed."));
             });
});

KESTROVA_SCENE("ai-noise", [](Context& context) {
    // The "Studio voice" button is found by its text and used without a null check, so this string
    // must follow the page's wording.
    shootRun(context, ToolID::noiseRemover, {talkWithMusic(context)},
             QStringLiteral("Make It Studio Quality"), QStringLiteral("ai-noise"),
             [](QWidget& page) { button(page, QStringLiteral("Studio voice"))->click(); });
});

KESTROVA_SCENE("ai-music", [](Context& context) {
    // Clicking "Use my own track" switches the page to that choice; the lookup depends on the
    // label here as well.
    shootRun(context, ToolID::removeMusic, {talkWithMusic(context)}, QString(),
             QStringLiteral("ai-music"),
             [](QWidget& page) { button(page, QStringLiteral("Use my own track"))->click(); });
});

KESTROVA_SCENE("ai-vocal", [](Context& context) {
    // No callback is passed, so this scene changes no setting on the page itself.
    shootRun(context, ToolID::vocalRemover, {recording(context, "Summer song.m4a", 20)},
             QStringLiteral("Separate"), QStringLiteral("ai-vocal"));
});

} // namespace kestrova::screenshots
