// An afternoon in the window, offscreen, in one process: each AI page's real job on generated
// inputs, one after another, run from the page's own run button as a person would (a
// review step is passed by pressing the button again). Prints the window's resident memory
// at idle, after each job and after leaving each page for Home, and the highest figure seen.
// Goals: after any job and a page change within 150 MB of idle; never over 800 MB.
// Runs in a scratch home, so the person's data and settings are never read.
#include "BenchWindow.h"
#include "app/KestrovaApp.h"
#include "app/MainWindow.h"
#include "core/AppStore.h"
#include "core/Memory.h"
#include "core/Process.h"
#include "core/Settings.h"
#include "ui/tools/LanguagePickers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestrova;
namespace fs = std::filesystem;

double peakSeen = 0;

// The process's resident memory in MB.
double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    const double mb = double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    peakSeen = std::max(peakSeen, mb);
    return mb;
}

// Handles events for `ms` milliseconds, or until `done` holds; false on time-out.
bool pump(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    while (clock.elapsed() < ms) {
        if (done && done()) {
            return true;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (++round % 10 == 0) {
            residentMB();
        }
    }
    return !done;
}

// The highest resident memory of the process so far in MB (the kernel's own count).
double highWaterMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

bool run(const std::vector<std::string>& args) {
    Process::Options quiet;
    return Process::run(args, quiet).succeeded();
}

struct Step {
    const char* name;
    ToolID tool;
    std::vector<fs::path> files;
    std::function<void(QWidget& page)> setUp; // the person's choices and typing
};

// The run button until the job ends done (a review step in between presses it again).
std::string runPage(app::MainWindow& window, ToolSession& session) {
    for (int press = 0; press < 4; ++press) {
        auto* button = window.page()->findChild<QPushButton*>(QStringLiteral("run"));
        if (!button || !pump(30000, [&] { return button->isVisible() && button->isEnabled(); })) {
            return "the run button never became available";
        }
        button->click();
        if (!pump(30 * 60 * 1000, [&] { return !session.job().isRunning(); })) {
            return "the job did not end within 30 minutes";
        }
        pump(300);
        switch (session.job().phase()) {
        case Job::Phase::done:
            return {};
        case Job::Phase::failed:
            return "failed: " + session.job().error().value_or("");
        default:
            break; // a review step: the button now names the next run
        }
    }
    return "never ended with files";
}

std::string speechText() {
    const char* sentences[] = {
        "Welcome back to the workshop, today we are building a small wooden shelf.",
        "First measure the wall twice, because the wood does not forgive a wrong cut.",
        "Um, so, the next part is the part that most people skip, and then regret.",
        "Sand every edge until it feels smooth under your fingers.",
        "Now here is the really important moment, watch the angle of the saw.",
        "If the shelf wobbles, the screws are too short, so pick longer ones.",
        "That is the whole trick, and it took me years to learn it.",
        "Thanks for watching, and see you next week with another project."};
    std::string text;
    for (int round = 0; round < 4; ++round) {
        for (const char* sentence : sentences) {
            text += sentence;
            text += " <break time=\"700ms\"/> ";
        }
    }
    return "<speak>" + text + "</speak>";
}

} // namespace

int main(int argc, char** argv) {
    Memory::limitArenas(); // as the window does first
    QTemporaryDir scratch;
    bench::useScratchHome(scratch);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));

    const fs::path folder = scratch.path().toStdString();
    const fs::path out = folder / "out";
    fs::create_directories(out);
    const fs::path speech = folder / "speech.wav";
    const fs::path talk = folder / "workshop talk.mp4";
    if (!run({"espeak-ng", "-m", "-w", speech.string(), speechText()}) ||
        !run({"ffmpeg",
              "-nostdin",
              "-y",
              "-loglevel",
              "error",
              "-f",
              "lavfi",
              "-i",
              "testsrc2=size=1280x720:rate=30",
              "-i",
              speech.string(),
              "-shortest",
              "-c:v",
              "libx264",
              "-preset",
              "veryfast",
              "-pix_fmt",
              "yuv420p",
              "-c:a",
              "aac",
              talk.string()})) {
        std::printf("session: not measured (espeak-ng or ffmpeg could not make the inputs)\n");
        return 1;
    }
    Settings::setString(Settings::kOutputFolder, out.string());
    Settings::setString(Settings::kSpeechLanguage, "en-US");

    app::KestrovaApp app({QStringLiteral("kestrova")});
    app.appear();
    pump(1500);
    AppStore& store = app.store();
    const double idle = residentMB();
    std::printf("session idle: %.0f MB\n", idle);

    const auto typeText = [](const QString& text) {
        return [text](QWidget& page) {
            for (auto* edit : page.findChildren<QPlainTextEdit*>()) {
                if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
                    edit->setPlainText(text);
                    return;
                }
            }
        };
    };
    QString story;
    for (int i = 0; i < 6; ++i) {
        story += QStringLiteral("A small shelf begins with a straight cut. Measure twice and the "
                                "wood will sit level on the wall. ");
    }
    const std::vector<Step> steps = {
        {"transcribe", ToolID::transcribe, {talk}, {}},
        {"auto subtitles (check, then burn)", ToolID::autoSubtitles, {talk}, {}},
        {"AI video editor", ToolID::aiVideoEditor, {talk}, {}},
        {"shorts", ToolID::shortsMaker, {talk}, {}},
        {"text to speech", ToolID::textToSpeech, {}, typeText(story)},
        {"text to video", ToolID::textToVideo, {}, typeText(story)},
        {"AI dubbing into Catalan",
         ToolID::aiDubbing,
         {talk},
         [](QWidget& page) {
             if (auto* target = page.findChild<ui::tools::TargetLanguagePicker*>()) {
                 target->setCode("ca");
                 emit target->chosen("ca");
             }
         }},
        {"auto subtitles again", ToolID::autoSubtitles, {talk}, {}},
    };
    double worstAfterJob = 0;
    double worstAfterLeaving = 0;
    for (const Step& step : steps) {
        ToolSession& session = store.session(step.tool);
        if (step.files.empty()) {
            store.setRoute(Route::toolPage(step.tool));
        } else {
            store.open(step.tool, step.files);
        }
        pump(60000, [&] { return session.files() == step.files && app.window().page(); });
        pump(500);
        if (step.setUp) {
            step.setUp(*app.window().page());
            pump(200);
        }
        const std::string problem = runPage(app.window(), session);
        const double afterJob = residentMB();
        store.setRoute(Route{Route::Kind::home});
        pump(1500);
        const double afterLeaving = residentMB();
        worstAfterJob = std::max(worstAfterJob, afterJob - idle);
        worstAfterLeaving = std::max(worstAfterLeaving, afterLeaving - idle);
        std::printf("session %s: after the job %.0f MB, after leaving the page %.0f MB (%+.0f MB "
                    "from idle)%s%s\n",
                    step.name, afterJob, afterLeaving, afterLeaving - idle,
                    problem.empty() ? "" : "; ", problem.c_str());
        std::fflush(stdout);
    }
    std::printf("session: idle %.0f MB, worst after a job and a page change %+.0f MB (goal "
                "within 150 MB), worst right after a job %+.0f MB, highest %.0f MB (goal under "
                "800 MB)\n",
                idle, worstAfterLeaving, worstAfterJob, std::max(peakSeen, highWaterMB()));
    return 0;
}
