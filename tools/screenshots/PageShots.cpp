// Page scenes' shared steps: sample media and a page shot after a finished run.
#include "Scenes.h"

#include "ui/tools/Pages.h"

#include <QAbstractButton>

#include <memory>

namespace kestrova::screenshots {

std::filesystem::path recording(Context& context, const std::string& name, double seconds) {
    // The factor on the 220 Hz tone moves between 0.15, as at t = 0, and at most 1.0, so the sound
    // gets quiet but not silent. One sine swells about every 4.5 seconds, the other about once a
    // second, like phrases and syllables.
    return context.media(name, {"-f", "lavfi", "-i",
                                "aevalsrc=sin(2*PI*220*t)*(0.15+0.85*abs(sin(0.7*t))*abs(sin(3.1*"
                                "t))):s=44100:d=" +
                                    std::to_string(seconds),
                                "-c:a", "aac", "-b:a", "128k"});
}

QAbstractButton* button(QWidget& page, const QString& text) {
    // Searches the whole tree below the page, not just its direct children, and takes the first
    // exact match. Two buttons with the same text can't be told apart here.
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

std::unique_ptr<QWidget> openPage(Context& context, ToolID id, const Files& files, QSize size) {
    // Sessions are kept by the store and shared between scenes, so files and job are replaced
    // before the page reads them.
    ToolSession& session = context.store().session(id);
    session.setFiles(files);
    session.job().reset();
    // Created without a parent, so the returned pointer owns the page and the caller must keep it
    // as long as the page is needed.
    std::unique_ptr<QWidget> page(ui::tools::makeToolPage(ToolIDs::info(id), session, nullptr));
    page->resize(size);
    page->show();
    return page;
}

void shootRun(Context& context, ToolID id, const Files& files, const QString& run,
              const QString& name, const std::function<void(QWidget&)>& prepare) {
    // The same session that openPage() puts the page on, so its job is the one the button starts.
    ToolSession& session = context.store().session(id);
    std::unique_ptr<QWidget> page = openPage(context, id, files);
    // Runs before the button is looked up, so a title that changes with the options is matched as
    // it reads afterwards.
    if (prepare) {
        prepare(*page);
    }
    // With an empty `run`, or when no button has that title, the page is shot as it stands,
    // without a run.
    if (QAbstractButton* start = run.isEmpty() ? nullptr : button(*page, run)) {
        start->click();
        // Any phase but running ends the wait, so a failed run is shot as well. The click must
        // have started the job by the time it returns, or the wait would end at once.
        Context::waitFor([&] { return session.job().phase() != Job::Phase::running; });
    }
    context.shoot(*page, name, {1000, 900});
}

std::filesystem::path talkWithMusic(Context& context) {
    // The join filter puts the two mono tones into one stereo track, 220 Hz left and 330 Hz right.
    // The maps then pick the video and that track, leaving the single tones out. The three sources
    // all last eight seconds, so nothing needs cutting to length.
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

} // namespace kestrova::screenshots
