// The kit's own pieces: the tool page frame of a file tool before any file is given, and in
// each state of its job.
#include "Scenes.h"

#include "core/KestrovaError.h"
#include "ui/kit/ToolScaffold.h"

#include <QLabel>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace kestrova::screenshots {

namespace {


const ToolInfo& compressVideo() {
    return ToolIDs::info(ToolID::compressVideo);
}

Files inputs(Context& context) {
    // Two clips of four and three seconds at a high quality setting, so they are large beside the
    // outputs of the done scene. The long second name shows how a file row copes with it.
    return {context.media("Beach day.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                                            "-t", "4", "-c:v", "libx264", "-crf", "16"}),
            context.media("Birthday party with the whole family.mp4",
                          {"-f", "lavfi", "-i", "mandelbrot=size=640x360:rate=30", "-t", "3",
                           "-c:v", "libx264", "-crf", "16"})};
}

// A page as a compress tool would build it, with one options card.
void addOptions(ui::ToolScaffold& frame) {
    // The card goes into the frame the way a real page adds its own, so the scenes show options
    // without needing a full tool page.
    auto* card = new ui::OptionsCard(QStringLiteral("Quality"));
    card->content()->addWidget(new QLabel(QStringLiteral("Balanced: good quality, smaller file")));
    frame.addOptions(card);
    // The count in the title is fixed text and has to match the two files from inputs().
    frame.setRunTitle(QStringLiteral("Compress 2 Videos"));
    frame.setNote(QStringLiteral("About 40 % of the original size"));
}

// The frame with the files given and the job in the state `start` leaves it in.
void shootState(Context& context, const QString& name,
                const std::function<void(Job&, const Files&)>& start,
                const std::function<bool(Job&)>& settled) {
    // The idle, running, failed and done scenes share this one session, so files and job are set
    // afresh before the frame is built on it.
    ToolSession& session = context.store().session(compressVideo().id);
    const Files files = inputs(context);
    session.setFiles(files);
    session.job().reset();
    ui::ToolScaffold frame(compressVideo(), session);
    addOptions(frame);
    // An empty `start` leaves the job idle. `settled` isn't called then and may be empty too, but
    // it is required whenever `start` is given.
    if (start) {
        start(session.job(), files);
        // The job moves on while events are handled, so the picture waits for the state the scene
        // asked for instead of a fixed time.
        Context::waitFor([&] { return settled(session.job()); });
    }
    context.shoot(frame, name, {1000, 820});
    // Cancelling ends the running scene's endless work; for the other states there is nothing left
    // to stop. The wait then keeps the next scene from resetting a job that is still running.
    session.job().cancel();
    Context::waitFor([&] { return !session.job().isRunning(); });
}

} // namespace

KESTROVA_SCENE("kit-frame-empty", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::trimVideo);
    // The session is passed on without files, so the frame shows what it offers before a file is
    // chosen.
    ui::ToolScaffold frame(tool, context.store().session(tool.id));
    frame.setRunTitle(QStringLiteral("Trim"));
    context.shoot(frame, QStringLiteral("kit-frame-empty"), {900, 600});
});

KESTROVA_SCENE("kit-frame-idle", [](Context& context) {
    shootState(context, QStringLiteral("kit-frame-idle"), {}, {});
});

KESTROVA_SCENE("kit-frame-running", [](Context& context) {
    // The condition asks for both the progress and the status, because they are reported one after
    // the other and a picture between the two would lack the text.
    shootState(
        context, QStringLiteral("kit-frame-running"),
        [](Job& job, const Files& files) {
            job.start(files, [](Reporter& reporter) -> Job::Files {
                reporter.progress(0.4);
                reporter.status("Compressing Beach day.mp4 (1 of 2)…");
                // The loop has no exit of its own and the function no return: checkCancelled() has
                // to leave it by throwing. The 10 ms sleep keeps the loop from using a full core
                // and bounds how late a cancel is noticed.
                for (;;) {
                    reporter.checkCancelled();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        },
        [](Job& job) { return job.progress() >= 0.4 && !job.status().empty(); });
});

KESTROVA_SCENE("kit-frame-failed", [](Context& context) {
    shootState(
        context, QStringLiteral("kit-frame-failed"),
        [](Job& job, const Files& files) {
            // The exception is how work reports failure to its job. It is thrown at once, so the
            // scene just waits for the failed phase.
            job.start(files, [](Reporter&) -> Job::Files {
                throw KestrovaError("The video could not be read. It may be damaged.");
            });
        },
        [](Job& job) { return job.phase() == Job::Phase::failed; });
});

KESTROVA_SCENE("kit-frame-done", [](Context& context) {
    // Made before the job starts, from the same sources as the inputs but with a higher CRF, 34
    // and 30 against 16. The results are really smaller, so the sizes on the page make sense.
    const Files outputs{context.media("Beach day compressed.mp4",
                                      {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t",
                                       "4", "-c:v", "libx264", "-crf", "34"}),
                        context.media("Birthday party with the whole family compressed.mp4",
                                      {"-f", "lavfi", "-i", "mandelbrot=size=640x360:rate=30", "-t",
                                       "3", "-c:v", "libx264", "-crf", "30"})};
    shootState(
        context, QStringLiteral("kit-frame-done"),
        [outputs](Job& job, const Files& files) {
            // `outputs` is copied into the work, which therefore doesn't depend on the scene's
            // variables. The sleep gives the run a measurable length instead of ending it at once.
            job.start(files, [outputs](Reporter&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                return outputs;
            });
        },
        [](Job& job) { return job.phase() == Job::Phase::done; });
});

} // namespace kestrova::screenshots
