// The AI editor's review, measured in one process on the offscreen platform:
//   open    the plan list with 500 cuts, from construction to its first paint; goal 100 ms
//   all     "All off" / "All on" until the list is repainted; goal 16 ms (median, 90th
//           percentile and worst of 40 presses)
//   skips   the edit preview playing a 1080p file with its cuts jumped over: how far past
//           each cut's start playback went before the jump; goal 0.05 s
// Prints one line per figure. Runs in a scratch home, so the person's data is never read.
#include "BenchWindow.h"
#include "core/Process.h"
#include "pipelines/EditPlan.h"
#include "ui/kit/PlayerView.h"
#include "ui/tools/EditPlanView.h"
#include "ui/tools/EditPreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kestrova;
using pipelines::EditCut;
using pipelines::EditPlan;

using bench::PaintWatch;

// Pumps the event loop until `widget` gets a paint event or `clock` reads 10 s. The caller starts
// the clock, so the limit counts from the caller's start, not from this call. A timeout isn't
// reported: it only shows as a figure of about 10,000 ms.
void waitPainted(QWidget* widget, const QElapsedTimer& clock) {
    PaintWatch watch;
    // The filter notes the paint before the widget handles it, but processEvents returns only
    // after that paint is delivered, so the caller's time includes the painting.
    widget->installEventFilter(&watch);
    while (!watch.painted && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    widget->removeEventFilter(&watch);
}

// Cuts of 0.83 s start every 4 s from second 1, so they never overlap and all end inside the
// duration: 500 cuts give 2010 s, the last cut running from 1997 to 1997.83.
EditPlan bigPlan(int count) {
    EditPlan plan;
    plan.duration = count * 4.0 + 10;
    for (int i = 0; i < count; ++i) {
        const double start = i * 4.0 + 1;
        // The kinds cycle through the values 1 to 6, leaving out 0.
        plan.cuts.emplace_back(SecondsRange{start, start + 0.83}, EditCut::Kind(1 + i % 6),
                               i % 3 == 0 ? "0.8 s of silence" : "um, so what I wanted to say was");
    }
    return plan;
}

// Sorts its own copy, so the caller's order stays. Five values at 0.5 give index 2, the middle
// one; 40 values at 0.9 give index 36. The min keeps a fraction of 1 on the last value. `values`
// must not be empty.
double percentile(std::vector<double> values, double fraction) {
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// The plan's list in `window`, shown and painted once.
ui::tools::EditPlanView* showList(QWidget& window, EditPlan& plan, const QElapsedTimer& clock) {
    window.resize(760, 420);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ui::tools::EditPlanView(&window);
    layout->addWidget(view);
    view->setPlan(&plan);
    window.show();
    // A list view draws its rows on its viewport, so the paint to wait for arrives there and not
    // at the list itself.
    waitPainted(view->list()->viewport(), clock);
    return view;
}

void planList() {
    EditPlan plan = bigPlan(500);
    std::vector<double> opens;
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer clock;
        // Started before the window exists, so construction counts; the window is destroyed after
        // the time is taken, so teardown doesn't.
        clock.start();
        QWidget window;
        showList(window, plan, clock);
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // The first opening also loads the list's style and fonts once per process.
    const double first = opens.front();
    opens.erase(opens.begin());
    std::printf("plan list of 500 cuts, open to first paint: first %.1f ms, then median %.1f ms, "
                "worst %.1f ms (goal 100 ms)\n",
                first, percentile(opens, 0.5), *std::ranges::max_element(opens));

    QWidget window;
    // Serves only as the time limit inside showList; this opening isn't recorded.
    QElapsedTimer settle;
    settle.start();
    ui::tools::EditPlanView* view = showList(window, plan, settle);
    QPushButton* on = nullptr;
    QPushButton* off = nullptr;
    for (auto* button : view->findChildren<QPushButton*>()) {
        (button->text() == QStringLiteral("All on") ? on : off) = button;
    }
    std::vector<double> toggles;
    // Off and on alternate, so no press repeats the state set by the one before.
    for (int press = 0; press < 40; ++press) {
        QElapsedTimer clock;
        clock.start();
        (press % 2 == 0 ? off : on)->click();
        // The watch is installed after click() returns. A repaint requested with update() is
        // delivered later by the event loop, so it is still caught.
        waitPainted(view->list()->viewport(), clock);
        toggles.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("\"All on\"/\"All off\" on 500 cuts to repaint: median %.2f ms, 90th %.2f ms, "
                "worst %.2f ms (goal 16 ms)\n",
                percentile(toggles, 0.5), percentile(toggles, 0.9),
                *std::ranges::max_element(toggles));
}

void skips(const QString& folder) {
    const std::string video = (folder + QStringLiteral("/talk 1080p.mp4")).toStdString();
    Process::Options quiet;
    const auto made = Process::run({"ffmpeg",
                                    "-nostdin",
                                    "-y",
                                    "-loglevel",
                                    "error",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc2=size=1920x1080:rate=30:duration=20",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=300:duration=20",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "veryfast",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-c:a",
                                    "aac",
                                    "-shortest",
                                    video},
                                   quiet);
    // The plan list figures are already printed by now, so without a working ffmpeg only this
    // measurement is lost.
    if (!made.succeeded()) {
        std::printf("edit preview skips: not measured (ffmpeg could not make the 1080p file)\n");
        return;
    }
    EditPlan plan;
    plan.duration = 20;
    // Seven cuts of 1 s with 1.5 s of playback between them; the last ends at 18 s, before the end
    // of the file, so every cut has footage to land on.
    for (const double start : {2.0, 4.5, 7.0, 9.5, 12.0, 14.5, 17.0}) {
        plan.cuts.emplace_back(SecondsRange{start, start + 1.0}, EditCut::Kind::pause, "pause");
    }
    ui::tools::EditPreview preview;
    ui::PlayerView view;
    view.resize(640, 360);
    view.setPlayer(preview.player());
    view.show();
    preview.load(std::filesystem::path(video));
    QElapsedTimer clock;
    clock.start();
    // Loading is asynchronous. After 10 s playback is tried anyway, and a failure then ends in the
    // "no jump seen" line with the player's state.
    while (preview.player()->mediaStatus() != QMediaPlayer::LoadedMedia &&
           clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::vector<double> late;
    std::vector<double> frameLate; // by the last position the player reported
    std::vector<int> caught(plan.cuts.size(), 0);
    qint64 reported = 0;
    QObject::connect(preview.player(), &QMediaPlayer::positionChanged,
                     [&](qint64 position) { reported = position; });
    // A jump is matched to its cut by where it lands. For the cut 2.0 to 3.0, a jump from 2.03 to
    // 3.0 adds 0.03 to `late`; if the last reported position was 1990 ms, `frameLate` gets -0.01.
    QObject::connect(&preview, &ui::tools::EditPreview::jumped, [&](double from, double to) {
        for (size_t i = 0; i < plan.cuts.size(); ++i) {
            if (std::abs(plan.cuts[i].range.upper - to) < 1e-6) {
                late.push_back(from - plan.cuts[i].range.lower);
                frameLate.push_back(double(reported) / 1000 - plan.cuts[i].range.lower);
                ++caught[i];
            }
        }
    });
    preview.play(plan);
    // Restarted so that loading counts neither towards the 40 s limit nor the printed playing
    // time.
    clock.restart();
    while (preview.player()->playbackState() == QMediaPlayer::PlayingState &&
           clock.elapsed() < 40000) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const auto missed = std::ranges::count(caught, 0);
    const auto repeated = std::ranges::count_if(caught, [](int n) { return n > 1; });
    // The figures below need at least one jump, since percentile and the dereferenced min and max
    // can't take an empty list.
    if (late.empty()) {
        std::printf("edit preview skips on a 1080p file: no jump seen (player state %d, status "
                    "%d, at %.2f s)\n",
                    int(preview.player()->playbackState()), int(preview.player()->mediaStatus()),
                    double(preview.player()->position()) / 1000);
        return;
    }
    std::printf("edit preview skips on a 1080p file, %zu cuts: past the cut's start by median "
                "%.3f s, worst %.3f s (the player's last reported frame: %.3f … %.3f s); %td "
                "missed, %td jumped more than once; played in %.1f s (goal within 0.05 s)\n",
                plan.cuts.size(), percentile(late, 0.5), *std::ranges::max_element(late),
                *std::ranges::min_element(frameLate), *std::ranges::max_element(frameLate), missed,
                repeated, double(clock.elapsed()) / 1000);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    // Qt chooses its platform plugin while QApplication is constructed, so the variables must be
    // set first.
    kestrova::bench::useScratchHome(scratch);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));
    { // Warm-up: the style, fonts and platform load once per process.
        QWidget warm;
        warm.show();
        QElapsedTimer clock;
        clock.start();
        waitPainted(&warm, clock);
    }
    planList();
    skips(scratch.path());
    // Goals are only printed, never checked: the exit status is 0 even when one is missed.
    return 0;
}
