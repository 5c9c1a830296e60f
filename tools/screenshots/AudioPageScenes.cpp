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

namespace {

using Files = std::vector<std::filesystem::path>;

// Speech-like sound: a tone whose loudness swells and fades, so the waveform has shape.
std::filesystem::path recording(Context& context, const std::string& name, double seconds) {
    return context.media(name, {"-f", "lavfi", "-i",
                                "aevalsrc=sin(2*PI*220*t)*(0.15+0.85*abs(sin(0.7*t))*abs(sin(3.1*"
                                "t))):s=44100:d=" +
                                    std::to_string(seconds),
                                "-c:a", "aac", "-b:a", "128k"});
}

QAbstractButton* button(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// Builds the tool's page on `files`, lets `prepare` set it up, presses the run button
// titled `run` and shoots the page once the run is done.
void shootRun(Context& context, ToolID id, const Files& files, const QString& run,
              const QString& name, const std::function<void(QWidget&)>& prepare = {}) {
    const ToolInfo& tool = ToolIDs::info(id);
    ToolSession& session = context.store().session(id);
    session.setFiles(files);
    session.job().reset();
    std::unique_ptr<QWidget> page(ui::tools::makeToolPage(tool, session, nullptr));
    page->resize(1000, 900);
    page->show();
    if (prepare) {
        prepare(*page);
    }
    if (QAbstractButton* start = run.isEmpty() ? nullptr : button(*page, run)) {
        start->click();
        Context::waitFor([&] { return session.job().phase() != Job::Phase::running; });
    }
    context.shoot(*page, name, {1000, 900});
}

} // namespace

KESTROVA_SCENE("audio-convert", [](Context& context) {
    shootRun(context, ToolID::convertAudio,
             {recording(context, "Interview with Dana.m4a", 20),
              recording(context, "Voice memo.m4a", 8)},
             QStringLiteral("Convert 2 Files"), QStringLiteral("audio-convert"));
});

KESTROVA_SCENE("audio-cut", [](Context& context) {
    shootRun(context, ToolID::cutAudio, {recording(context, "Summer song.m4a", 60)},
             QStringLiteral("Cut Audio"), QStringLiteral("audio-cut"), [](QWidget& page) {
                 auto& view = static_cast<ui::tools::AudioCutterView&>(page);
                 Context::waitFor([&] { return view.model().duration > 0; });
                 const auto fields = page.findChildren<ui::TimeField*>();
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
                 page.findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral(
                     "Welcome back to the channel. Today we look at three small habits that make "
                     "a long day easier: a short walk after lunch, water before coffee, and ten "
                     "minutes of reading before bed."));
             });
});

// A talk with music panned around the voice, as the clean-up pages take it.
std::filesystem::path talkWithMusic(Context& context) {
    return context.media("Cafe interview.mp4", {"-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=1280x720:rate=30:duration=8",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=220:duration=8",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=330:duration=8",
                                                "-filter_complex",
                                                "[1][2]join=inputs=2:channel_layout=stereo[a]",
                                                "-map",
                                                "0:v",
                                                "-map",
                                                "[a]",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-c:a",
                                                "aac"});
}

KESTROVA_SCENE("ai-noise", [](Context& context) {
    shootRun(context, ToolID::noiseRemover, {talkWithMusic(context)},
             QStringLiteral("Make It Studio Quality"), QStringLiteral("ai-noise"),
             [](QWidget& page) { button(page, QStringLiteral("Studio voice"))->click(); });
});

KESTROVA_SCENE("ai-music", [](Context& context) {
    shootRun(context, ToolID::removeMusic, {talkWithMusic(context)}, QString(),
             QStringLiteral("ai-music"),
             [](QWidget& page) { button(page, QStringLiteral("Use my own track"))->click(); });
});

KESTROVA_SCENE("ai-vocal", [](Context& context) {
    shootRun(context, ToolID::vocalRemover, {recording(context, "Summer song.m4a", 20)},
             QStringLiteral("Separate"), QStringLiteral("ai-vocal"));
});

} // namespace kestrova::screenshots
